// A small library for the module tests: one export, and the resources of
// data/module/sample.rc in its ".rsrc" section.
extern "C" __attribute__((visibility("default"))) int ringsift_test_answer()
{
    return 42;
}
