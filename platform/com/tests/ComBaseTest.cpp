/*
 * Exercises COM initialisation, object creation through the class table and the system's error
 * texts. Initialisation is counted per thread, so those tests run each sequence on a fresh thread
 * and join it before going on. The creation test stays on the test's own thread and moves step by
 * step from uninitialised to registered, overridden and revoked, so its calls cannot be reordered.
 */
#include "com/ComBase.h"
#include "com/ObjIdl.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace com;
using win32::S_FALSE;
using win32::S_OK;

namespace {

constexpr CLSID kClass = {0x6c1e2a10, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 1}};

// One object, counted so the test sees the reference handed out.
class Thing final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        *object = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
        if (!*object)
            return win32::E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the test keeps the object on its stack.
    ULONG Release() override { return --refs; }
    // Starts at zero, so after a creation it equals the number of references handed out.
    ULONG refs = 0;
};

std::u16string SystemText(HRESULT hr)
{
    char16_t buf[256];
    DWORD n = win32::FormatMessageW(win32::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(hr), 0,
                                    buf, 256, nullptr);
    // n is the count of characters written, without the terminator; a failed lookup returns 0 and
    // gives an empty string.
    return std::u16string(buf, n);
}

} // namespace

TEST(ComInitialize, CountsPerThreadAndRefusesTheOtherModel)
{
    // Each row runs on a fresh thread: calls in order, the result of each.
    struct Step {
        DWORD flags;
        HRESULT expected;
    };
    // In the second row the speed flag does not count as part of the model, so the plain call that
    // follows gets S_FALSE. In the last row the refused flags must leave the thread uninitialised:
    // the next call answers S_OK, not S_FALSE.
    const std::vector<std::vector<Step>> cases = {
        {{COINIT_MULTITHREADED, S_OK}, {COINIT_MULTITHREADED, S_FALSE}},
        {{COINIT_APARTMENTTHREADED | COINIT_SPEED_OVER_MEMORY, S_OK},
         {COINIT_APARTMENTTHREADED, S_FALSE}},
        {{COINIT_APARTMENTTHREADED, S_OK}, {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}},
        {{0x100, win32::E_INVALIDARG}, {COINIT_MULTITHREADED, S_OK}},
    };
    for (const auto& steps : cases) {
        // Joined within the loop, since the lambda refers to steps, which lives for one pass.
        std::thread([&] {
            for (const Step& step : steps)
                EXPECT_EQ(CoInitializeEx(nullptr, step.flags), step.expected) << step.flags;
        }).join();
    }
}

TEST(ComInitialize, TheLastUninitializeLeavesTheApartment)
{
    // The count goes 1, 2, then back to 1; the refused call adds nothing, so the next
    // CoUninitialize reaches 0. The surplus one must not take it below 0, or the final
    // initialisation would not answer S_OK.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        CoUninitialize();
        // Still single-threaded: one initialisation is owed.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize(); // one too many does nothing
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
}

TEST(ComCreateInstance, ErrorsAndTheScopedClass)
{
    Thing thing;
    // Starts non-null, so that the null seen later proves the failing call wrote it.
    void* object = &thing;
    // The thread is not initialised yet either, so this also fixes the order of the checks: the
    // missing out-pointer is reported first.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              win32::E_POINTER);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    {
        // The factory refers to thing, which is declared earlier and so outlives this
        // registration.
        TScopedComClass scoped(kClass, [&](REFIID iid, void** out) {
            return thing.QueryInterface(iid, out);
        });
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                  S_OK);
        EXPECT_EQ(object, &thing);
        EXPECT_EQ(thing.refs, 1u);
        EXPECT_EQ(CoCreateInstance(kClass, &thing, CLSCTX_ALL, IID_IUnknown, &object),
                  CLASS_E_NOAGGREGATION);
        // The class is registered at this point, yet a request for a local server alone does not
        // find it.
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IStream, &object),
                  win32::E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        {
            // Registering the same class again hides the outer factory until this scope ends. The
            // exception has to come back as E_FAIL instead of passing through CoCreateInstance.
            TScopedComClass failing(kClass, [](REFIID, void**) -> HRESULT {
                throw std::runtime_error("factory failed");
            });
            EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
                      win32::E_FAIL);
        }
        // The outer scope's factory is back.
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object), S_OK);
    }
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // Both scopes have already taken their entries out, so there is nothing left to revoke.
    EXPECT_FALSE(RevokeComClass(kClass));
    CoUninitialize();
}

// The closing line break is part of each text, so callers that embed a message in a line have to
// trim it.
TEST(ComInitialize, ResultsHaveSystemTexts)
{
    EXPECT_EQ(SystemText(RPC_E_CHANGED_MODE), u"Cannot change thread mode after it is set.\r\n");
    EXPECT_EQ(SystemText(CO_E_NOTINITIALIZED), u"CoInitialize has not been called.\r\n");
    EXPECT_EQ(SystemText(REGDB_E_CLASSNOTREG), u"Class not registered\r\n");
    EXPECT_EQ(SystemText(win32::E_INVALIDARG), u"The parameter is incorrect.\r\n");
}
