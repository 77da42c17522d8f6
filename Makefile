# Ringsift: `make` builds, `make test` builds and runs every test,
# `make run` builds only the program (and recgen) and starts it on the
# sample recordings.
# SANITIZE=1 builds with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/.

JOBS     ?= $(shell nproc)
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
BUILD_DIR  ?= build-asan
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=Debug -DRINGSIFT_SANITIZE=ON
else
BUILD_DIR  ?= build
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all setup configure build test run clean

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

clean:
	rm -rf build build-asan
