// A library for the loader tests: one export, and the resources of
// data/module/loader.rc.
extern "C" __attribute__((visibility("default"))) int kru_test_answer()
{
    return 42;
}
