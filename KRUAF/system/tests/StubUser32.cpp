// A User32.dll without MessageBoxTimeoutW.
extern "C" int RingsiftStubUser32() { return 0; }
