// The COM contract of the class object and the handler, checked on the real
// library (through its exported DllGetClassObject) and, for the object count
// the library keeps, on the same code linked into this program.
#include "base/class_ids.h"
#include "base/module_state.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// The handler must refuse this interface. Only HandlerInterfacesShareOneIdentityAndCount asks for
// it.
const IID IID_IContextMenu2Local = { 0x000214F4, 0, 0, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };

// Each test gets its own load of the library and its two exports. The com member is constructed
// before SetUp loads the library and destroyed after TearDown has freed it.
class ComServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = LoadTreelace();
        ASSERT_NE(library, nullptr) << "cannot load " << BuildPath("TREELACE_DLL");
        getClassObject = ExportOf<GetClassObjectFn>(library, "DllGetClassObject");
        canUnloadNow = ExportOf<CanUnloadNowFn>(library, "DllCanUnloadNow");
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed, so the library can still be null
    // here.
    void TearDown() override
    {
        if (library)
            FreeLibrary(library);
    }

    // The caller owns the returned reference and must release it. A failure is recorded but does
    // not stop the test, so callers check the pointer for null themselves.
    IClassFactory* Factory()
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject(CLSID_TreelaceHandler, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        return factory;
    }
    // A handler from a class object that is let go at once; null on failure.
    IContextMenu* Handler()
    {
        IClassFactory* factory = Factory();
        if (!factory)
            return nullptr;
        IContextMenu* menu = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
        // The handler has its own reference from CreateInstance and must go on working after its
        // class object is released.
        factory->Release();
        return menu;
    }

    HMODULE library = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
    ComScope com;
};

TEST_F(ComServer, ClassObjectOnlyForItsOwnClass)
{
    // The out pointer starts as a non-null dummy, so the null check below proves that the failing
    // call cleared it and did not just leave it alone.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_ShellLink, IID_IClassFactory, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);

    // Here the class is right and the interface is wrong: IContextMenu belongs to the handler, not
    // to its class object. The result differs from the E_FAIL of a foreign class.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_TreelaceHandler, IID_IContextMenu, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(getClassObject(CLSID_TreelaceHandler, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // the caller holds the only reference
    EXPECT_EQ(unknown->Release(), 0u);
}

TEST_F(ComServer, CreateInstanceRefusesAggregationAndUnknownInterfaces)
{
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);

    void* object = reinterpret_cast<void*>(1);
    IUnknown* outer = factory;   // any non-null outer object asks for aggregation
    // IID_IUnknown is the one interface COM allows together with an outer object, so the refusal
    // can only come from the aggregation itself.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    object = reinterpret_cast<void*>(1);
    // IClassFactory is an interface of the class object, so the handler it creates must not answer
    // to it.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // A count of zero shows that neither the two refused calls nor the lock pair left a reference
    // on the class object, although it was itself passed as the outer object.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ComServer, HandlerInterfacesShareOneIdentityAndCount)
{
    IContextMenu* menu = Handler();
    ASSERT_NE(menu, nullptr);

    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(menu->QueryInterface(IID_IContextMenu2Local, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);

    IShellExtInit* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    // The two interfaces have different addresses in the same object, which is what makes the
    // identity checks below meaningful.
    EXPECT_NE(static_cast<void*>(init), static_cast<void*>(menu));

    IUnknown* fromMenu = nullptr;
    IUnknown* fromInit = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromMenu)), S_OK);
    ASSERT_EQ(init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromInit)), S_OK);
    // the identity is the IShellExtInit pointer from either side
    EXPECT_EQ(static_cast<void*>(fromMenu), static_cast<void*>(init));
    EXPECT_EQ(static_cast<void*>(fromInit), static_cast<void*>(init));

    // Going back from IShellExtInit must lead to the very pointer the test started with, so
    // queries work in both directions.
    IContextMenu* again = nullptr;
    ASSERT_EQ(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, menu);

    // references: menu, init, fromMenu, fromInit, again -> 5, released in any order
    EXPECT_EQ(again->Release(), 4u);
    // Each interface pointer releases into the same count. With one count per interface, this
    // would return 0 or 1 here instead of 3.
    EXPECT_EQ(fromInit->Release(), 3u);
    EXPECT_EQ(fromMenu->Release(), 2u);
    EXPECT_EQ(init->Release(), 1u);
    EXPECT_EQ(menu->Release(), 0u);
}

// The entry's own offset succeeds without doing anything; a verb by name is
// another handler's, so the shell must see it refused to go on asking.
TEST_F(ComServer, InvokeCommandClaimsOnlyTheEntry)
{
    IContextMenu* menu = Handler();
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char* what;
        LPCSTR verb;
        LPCWSTR wideVerb;   // with CMIC_MASK_UNICODE when set
        HRESULT expected;
    };
    // The wide verb decides when the mask announces it: "open" beside offset 0 is refused with
    // E_FAIL, although offset 0 alone gives S_OK. A number other than 0 gives E_INVALIDARG, a name
    // in either form E_FAIL.
    const Case cases[] = {
        { "the entry's offset", MAKEINTRESOURCEA(0), nullptr, S_OK },
        { "another offset", MAKEINTRESOURCEA(1), nullptr, E_INVALIDARG },
        { "an ANSI verb", "open", nullptr, E_FAIL },
        { "a wide verb", "open", L"open", E_FAIL },
        { "a wide verb beside an offset", MAKEINTRESOURCEA(0), L"open", E_FAIL },
        { "the offset in both forms", MAKEINTRESOURCEA(0), MAKEINTRESOURCEW(0), S_OK },
    };
    for (const Case& c : cases) {
        CMINVOKECOMMANDINFOEX info = {};
        // Without a wide verb the call claims only the size of the short structure, as a caller
        // that knows nothing of the extended one would. The extended structure begins with the
        // same members, so one variable serves both forms.
        info.cbSize = c.wideVerb ? sizeof info : sizeof(CMINVOKECOMMANDINFO);
        info.fMask = c.wideVerb ? CMIC_MASK_UNICODE : 0;
        info.lpVerb = c.verb;
        info.lpVerbW = c.wideVerb;
        info.nShow = SW_SHOWNORMAL;
        EXPECT_EQ(menu->InvokeCommand(reinterpret_cast<LPCMINVOKECOMMANDINFO>(&info)), c.expected) << c.what;
    }
    EXPECT_EQ(menu->InvokeCommand(nullptr), E_INVALIDARG);
    menu->Release();
}

TEST_F(ComServer, NeverUnloadedByCom)
{
    // The answer must be S_FALSE with no object alive, with a class object held and after its
    // release, so it does not follow the object count.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
}

TEST_F(ComServer, CoCreateInstanceFindsTheRegisteredLibrary)
{
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = ExportOf<RegisterFn>(library, "DllRegisterServer");
    auto unregisterServer = ExportOf<RegisterFn>(library, "DllUnregisterServer");
    ASSERT_EQ(registerServer(), S_OK);

    IContextMenu* menu = nullptr;
    // This call finds the library through the registration made above, not through the function
    // pointers of the fixture.
    ASSERT_EQ(CoCreateInstance(CLSID_TreelaceHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu,
                               reinterpret_cast<void**>(&menu)), S_OK);
    // The handler goes before the registration is removed and before TearDown frees the fixture's
    // reference to the library.
    menu->Release();
    EXPECT_EQ(unregisterServer(), S_OK);
}

// The object count lives in the library's module state; the same code linked
// into this program shows it.
TEST(ObjectCount, FollowsObjectsAndLocks)
{
    AttachLibraryCode();
    // The checks below are relative to this value, so the test does not need the count to start at
    // zero.
    LONG before = ObjectCount;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_TreelaceHandler, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(ObjectCount, before + 1);

    void* refused = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDataObject, &refused), E_NOINTERFACE);
    EXPECT_EQ(ObjectCount, before + 1) << "a refused CreateInstance must leave no object behind";
    EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(ObjectCount, before + 1);

    IContextMenu* menu = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    EXPECT_EQ(ObjectCount, before + 2);

    // A lock counts like an object: class object, handler and lock make before + 3.
    factory->LockServer(TRUE);
    EXPECT_EQ(ObjectCount, before + 3);
    factory->LockServer(FALSE);
    EXPECT_EQ(ObjectCount, before + 2);

    menu->Release();
    EXPECT_EQ(ObjectCount, before + 1);
    factory->Release();
    EXPECT_EQ(ObjectCount, before);

    // A refused class must not leave a class object behind in the count either.
    EXPECT_EQ(DllGetClassObject(CLSID_ShellLink, IID_IClassFactory, &refused), E_FAIL);
    EXPECT_EQ(ObjectCount, before);
}

} // namespace
