// A reference-counted base for the backend's platform objects.
#pragma once

#include "platform/windows.h"

#include <atomic>

namespace platform {

// Implements IUnknown for an object that offers one interface (and IUnknown).
// The object deletes itself when its last reference is released.
template <class Interface> class ComObject : public Interface {
  public:
    explicit ComObject(const IID& iid) : iid_(iid) {}
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid == iid_ || iid == IID_IUnknown) {
            AddRef();
            *out = static_cast<Interface*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG references() const { return references_; }

  private:
    const IID& iid_;
    std::atomic<ULONG> references_{1};
};

} // namespace platform
