// A library that only carries a version resource.
extern "C" int ringsift_version_module() { return 0; }
