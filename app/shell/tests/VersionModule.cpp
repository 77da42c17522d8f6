// A library that exists for its version resource.
extern "C" __attribute__((visibility("default"))) int ringsift_version_module()
{
    return 1;
}
