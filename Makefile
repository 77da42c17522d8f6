# Ringsift: `make` builds, `make test` builds and runs every test,
# `make run` builds only the program (and recgen) and starts it on the
# sample recordings.
# SANITIZE=1 builds with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/,
# SANITIZE=thread with ThreadSanitizer in build-tsan/ (not part of CI).
# `make fuzz` builds the libFuzzer targets with clang in build-fuzz/fuzz/.

JOBS     ?= $(shell nproc)
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
BUILD_DIR  ?= build-asan
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=Debug -DRINGSIFT_SANITIZE=ON
else ifeq ($(SANITIZE),thread)
BUILD_DIR  ?= build-tsan
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGSIFT_TSAN=ON
else
BUILD_DIR  ?= build
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all setup configure build test run fuzz clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ringsift_program
	@bash scripts/run $(BUILD_DIR)

# Its own configuration: clang, the sanitizers everywhere, and the fuzz
# targets only (CI never builds them).
fuzz:
	@bash scripts/setup fuzz
	@cmake -DSOURCE_DIR=$(CURDIR) -P cmake/CheckFuzzTargets.cmake
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGSIFT_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz

clean:
	rm -rf build build-asan build-tsan build-fuzz
