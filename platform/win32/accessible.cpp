/*
 * Puts a window's own name, description and role in front of what Windows' standard accessibility
 * object reports, and has screen readers say messages. The first annotation of a window attaches a
 * record to it and subclasses it; from then on the subclass answers WM_GETOBJECT with a wrapper
 * that consults the record and forwards the rest to the standard object. Window and wrappers share
 * the record, so a wrapper can outlive the window. An announcement tries a UI Automation
 * notification first and falls back to an alert from a hidden child window, which is annotated in
 * the same way.
 */
#include "platform/win32/accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>
#include <memory>
#include <optional>

namespace kringelei::platform::win32 {

namespace {

// What a window's objects say in place of what Windows makes up; unset parts are Windows'.
struct Annotations {
    // Unset and empty differ: an empty string that was set is given as the answer, while an unset
    // part is left to the standard object.
    std::optional<std::wstring> name;
    std::optional<std::wstring> description;
    std::optional<long> role;
};

// In a VARIANT of type VT_I4, CHILDID_SELF means the object itself; another number or type names a
// child. The type is tested first because lVal has a meaning only for VT_I4.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The length is passed along, so null characters inside the text survive. The caller owns the
// result and frees it with SysFreeString, unless it hands it on to a COM client; it is null when
// memory runs out.
BSTR Copy(const std::wstring& text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Windows' standard object for a window (its client or window object), saying the
// annotations of the window for itself, read as they are when asked. Everything else, its
// children among it, is the standard object's. Its clients may keep it beyond the window.
class AnnotatedObject final : public IAccessible, public IOleWindow {
  public:
    // Takes over the caller's reference to `standard` without adding one; the destructor gives it
    // back. The new object starts with one reference, which belongs to its creator.
    AnnotatedObject(HWND window, IAccessible* standard,
                    std::shared_ptr<const Annotations> annotations, bool client)
        : window_(window),
          standard_(standard),
          annotations_(std::move(annotations)),
          client_(client) {}

    // A copy would release the standard object a second time.
    AnnotatedObject(const AnnotatedObject&) = delete;
    AnnotatedObject& operator=(const AnnotatedObject&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // Both bases derive from IUnknown, so the cast has to pick one. Asking for IUnknown gives
        // the same pointer each time, as COM needs to tell whether two interfaces belong to one
        // object.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) ||
            iid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
        } else if (iid == __uuidof(IOleWindow)) {
            *object = static_cast<IOleWindow*>(this);
        } else if (iid == __uuidof(IEnumVARIANT)) {
            // The children, as the standard object counts them.
            return standard_->QueryInterface(iid, object);
        } else {
            return E_NOINTERFACE;
        }
        // The reference handed to the caller. The enumerator's branch returns before this, since
        // the standard object counts the reference to what it gives out itself.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local variable because the member is gone once the object has deleted itself.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch: late-bound calls come to this object's own methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrong) override {
        ITypeInfo* info = nullptr;
        // The standard object's type information describes IAccessible, and DispInvoke applies it
        // to this object. A script asking for the name thus arrives at get_accName here and hears
        // the annotation, which forwarding Invoke itself would bypass.
        HRESULT status = standard_->GetTypeInfo(0, locale, &info);
        if (FAILED(status)) {
            return status;
        }
        (void)iid;
        status = DispInvoke(static_cast<IAccessible*>(this), info, id, flags, parameters, result,
                            exception, wrong);
        info->Release();
        return status;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    // The name is the one annotation given for both kinds of object, so client_ is not asked here.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (IsSelf(child) && annotations_->name) {
            return Answer(*annotations_->name, name);
        }
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (client_ && IsSelf(child) && annotations_->description) {
            return Answer(*annotations_->description, description);
        }
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (client_ && IsSelf(child) && annotations_->role) {
            if (role == nullptr) {
                return E_POINTER;
            }
            // The caller's VARIANT may hold anything on entry: it is initialised, not cleared, as
            // clearing would try to free what its random contents seem to own.
            VariantInit(role);
            role->vt = VT_I4;
            role->lVal = *annotations_->role;
            return S_OK;
        }
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    // A name put by a client goes to the standard object and leaves the annotation alone, which
    // still wins when the name is read.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

    // IOleWindow: the window the object stands for, as WindowFromAccessibleObject asks.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) {
            return E_POINTER;
        }
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL /*enter*/) override { return E_NOTIMPL; }

  private:
    // Private, so that the object can only live on the heap and end through Release.
    ~AnnotatedObject() { standard_->Release(); }

    // Gives the client a string of its own, so later changes to the annotation do not touch what
    // was handed out.
    static HRESULT Answer(const std::wstring& text, BSTR* answer) {
        if (answer == nullptr) {
            return E_POINTER;
        }
        *answer = Copy(text);
        return *answer != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    std::atomic<ULONG> references_{1};
    const HWND window_;
    IAccessible* const standard_;
    // Keeps the record alive after the window has deleted its own pointer to it in WM_NCDESTROY.
    const std::shared_ptr<const Annotations> annotations_;
    // The client object, not the window object: only the name is the window object's.
    const bool client_;
};

constexpr UINT_PTR kAnnotationSubclass = 0x4B41;
// Where a window keeps its annotations; the subclass that answers for it gets them too.
constexpr const wchar_t* kAnnotationsProperty = L"Kringelei.Annotations";
// Where a form keeps the window its alerts come from, once it has one.
constexpr const wchar_t* kAlertProperty = L"Kringelei.Alert";

LRESULT CALLBACK AnswerForObjects(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR data);

// The annotations of `window`, kept with it from the first one on.
Annotations& AnnotationsOf(HWND window) {
    // The returned reference is good until the window's WM_NCDESTROY, which may free the record.
    if (auto* kept =
            static_cast<std::shared_ptr<Annotations>*>(GetPropW(window, kAnnotationsProperty))) {
        return **kept;
    }
    // A window property and the subclass data hold one pointer each, so the shared pointer itself
    // lives on the heap and both point to it. Wrappers copy it from there and share the ownership.
    // WM_NCDESTROY deletes it.
    auto* kept = new std::shared_ptr<Annotations>(std::make_shared<Annotations>());
    SetPropW(window, kAnnotationsProperty, kept);
    SetWindowSubclass(window, &AnswerForObjects, kAnnotationSubclass,
                      reinterpret_cast<DWORD_PTR>(kept));
    return **kept;
}

LRESULT CALLBACK AnswerForObjects(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR data) {
    auto* annotations = reinterpret_cast<std::shared_ptr<Annotations>*>(data);
    switch (message) {
        case WM_GETOBJECT: {
            // The object's identifier comes as a DWORD, whatever the width of lParam.
            const auto object = static_cast<LONG>(static_cast<DWORD>(lParam));
            // OBJID_CLIENT is -4. It may arrive as 0xFFFFFFFC in the low half of a 64-bit lParam
            // with the upper half clear; cut to a DWORD and read as a LONG it is -4 again, where a
            // comparison with the whole lParam would fail.
            const bool client = object == OBJID_CLIENT;
            // The window object has only a name to say differently, so without one it is left to
            // Windows, as are the caret, the scroll bars and the other objects.
            if (!client && !(object == OBJID_WINDOW && (*annotations)->name)) {
                break;
            }
            IAccessible* standard = nullptr;
            if (FAILED(CreateStdAccessibleObject(window, object, __uuidof(IAccessible),
                                                 reinterpret_cast<void**>(&standard)))) {
                break;
            }
            auto* annotated = new AnnotatedObject(window, standard, *annotations, client);
            // Takes references of its own for the client. The release below gives up only the
            // creator's: on success the wrapper lives on, on failure it is destroyed and the
            // standard object released with it.
            const LRESULT reference = LresultFromObject(__uuidof(IAccessible), wParam,
                                                        static_cast<IAccessible*>(annotated));
            annotated->Release();
            // Without COM on this thread the object cannot be handed over: Windows' own then.
            if (reference > 0) {
                return reference;
            }
            break;
        }
        case WM_NCDESTROY:
            // The last message a window gets. The subclass and the properties go before the record
            // is deleted, so nothing can find it afterwards; the message still travels on to the
            // next procedure below.
            RemoveWindowSubclass(window, &AnswerForObjects, kAnnotationSubclass);
            RemovePropW(window, kAnnotationsProperty);
            RemovePropW(window, kAlertProperty);
            delete annotations;
            break;
        default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// UI Automation's notifications, from UIAutomationCore.dll where Windows has it (Windows 10
// 1709 and later): the program starts without it. The provider is passed as what it is to
// the caller, an interface pointer.
class Notifications {
  public:
    // Made at the first announcement, so the library is not loaded before one is needed. It is not
    // unloaded again, as the function pointers lead into it.
    static Notifications& Instance() {
        static Notifications notifications;
        return notifications;
    }

    // Raises the notification for `window`'s element; false where it cannot.
    bool Raise(HWND window, const std::wstring& message) const {
        // Both are tested because an older Windows can have the library and the first function but
        // not the notification.
        if (hostProvider_ == nullptr || raise_ == nullptr) {
            return false;
        }
        IUnknown* provider = nullptr;
        if (FAILED(hostProvider_(window, &provider)) || provider == nullptr) {
            return false;
        }
        const BSTR text = Copy(message);
        const BSTR activity = SysAllocString(L"Kringelei.Boxes");
        // The strings and the provider remain this function's own, and are released below whether
        // the call succeeds or not.
        const HRESULT status = raise_(provider, kActionCompleted, kAll, text, activity);
        SysFreeString(activity);
        SysFreeString(text);
        provider->Release();
        return SUCCEEDED(status);
    }

  private:
    // NotificationKind_ActionCompleted and NotificationProcessing_All of UIAutomationCoreApi.h:
    // said in turn, none dropped for a later one.
    static constexpr int kActionCompleted = 2;
    static constexpr int kAll = 2;

    using HostProvider = HRESULT(WINAPI*)(HWND, IUnknown**);
    using RaiseNotification = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);

    Notifications() {
        // Looks in the system directory alone, not beside the program or in the current directory.
        const HMODULE library =
            LoadLibraryExW(L"UIAutomationCore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr) {
            return;
        }
        hostProvider_ = reinterpret_cast<HostProvider>(
            reinterpret_cast<void*>(GetProcAddress(library, "UiaHostProviderFromHwnd")));
        raise_ = reinterpret_cast<RaiseNotification>(
            reinterpret_cast<void*>(GetProcAddress(library, "UiaRaiseNotificationEvent")));
    }

    HostProvider hostProvider_ = nullptr;
    RaiseNotification raise_ = nullptr;
};

}  // namespace

void SetAccessibleName(HWND window, const std::wstring& name) {
    Annotations& annotations = AnnotationsOf(window);
    // An unset name equals no string, so the first one is stored and told even if it is empty.
    // Later, setting the same name again stays silent.
    if (annotations.name == name) {
        return;
    }
    annotations.name = name;
    // Sent after the name is stored, since a listener may ask for it at once.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void SetAccessibleDescription(HWND window, const std::wstring& description) {
    Annotations& annotations = AnnotationsOf(window);
    if (annotations.description == description) {
        return;
    }
    annotations.description = description;
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void SetAccessibleRole(HWND window, long role) {
    // Sends no event: a client that has read the role already learns of a change only when it asks
    // again.
    AnnotationsOf(window).role = role;
}

void Announce(HWND form, const std::wstring& message, HWND toldBy) {
    // The null test is needed: GetFocus gives null when no window of this thread has the focus,
    // and would then equal a null `toldBy` and swallow the message.
    if (toldBy != nullptr && GetFocus() == toldBy) {
        return;
    }
    if (Notifications::Instance().Raise(form, message)) {
        return;
    }
    // Where Windows has no notifications (before Windows 10 1709): an alert, the message its
    // name, from a hidden window of the form's that stands for it. Screen readers say the
    // alerts of the foreground window.
    auto alert = static_cast<HWND>(GetPropW(form, kAlertProperty));
    if (alert == nullptr) {
        // Without WS_VISIBLE, of no size and disabled, so it neither shows nor takes input. As a
        // child of the form it is destroyed with it, and until then it serves later messages too.
        alert = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_DISABLED, 0, 0, 0, 0, form,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        if (alert == nullptr) {
            return;
        }
        SetPropW(form, kAlertProperty, alert);
        SetAccessibleRole(alert, ROLE_SYSTEM_ALERT);
    }
    Annotations& annotations = AnnotationsOf(alert);
    // Set directly, not through SetAccessibleName, which would return early for an unchanged text
    // and send a name change besides. The same message announced twice in a row raises two alerts
    // this way.
    annotations.name = message;
    NotifyWinEvent(EVENT_SYSTEM_ALERT, alert, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace kringelei::platform::win32
