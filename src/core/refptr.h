#pragma once

// RAII holder of one reference on a library object (anything with AddRef/Release).
//
//   RefPtr<IPacket> packet;                          // empty
//   hr = allocator->Allocate(packet.put());          // out-parameter: takes the handed-out reference
//   RefPtr<IEventSource> src;
//   hr = container->QueryInterface(IID_IEventSource, src.putVoid());
//   RefPtr<Streamer> s(new Streamer(...));           // raw pointer: adds a reference (count 0 -> 1)
//   RefPtr<X> y = RefPtr<X>::adopt(p);               // takes over a reference the caller already owns
//
// Not thread-safe itself: one holder belongs to one thread at a time (the object's count is atomic).

#include <cstddef>
#include <utility>

namespace ZB {

template<class T>
class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Adds a reference on p.
    explicit RefPtr(T *p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    RefPtr(const RefPtr &other) : RefPtr(other.m_p) {}
    RefPtr(RefPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template<class U>
    RefPtr(const RefPtr<U> &other) : RefPtr(static_cast<T *>(other.get()))
    {
    }
    ~RefPtr() { reset(); }

    RefPtr &operator=(const RefPtr &other)
    {
        reset(other.m_p);
        return *this;
    }
    RefPtr &operator=(RefPtr &&other) noexcept
    {
        if (this != &other) {
            T *old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    RefPtr &operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Takes over a reference that the caller already owns (no AddRef).
    static RefPtr adopt(T *p)
    {
        RefPtr r;
        r.m_p = p;
        return r;
    }

    // Holds p (adding a reference) and releases the previous object.
    void reset(T *p = nullptr)
    {
        if (p)
            p->AddRef();
        T *old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }
    // Gives up the reference without releasing it; the caller now owns it.
    [[nodiscard]] T *detach() { return std::exchange(m_p, nullptr); }

    // For out-parameters: releases what is held and returns the slot to fill. The callee's
    // reference is then owned by this holder.
    T **put()
    {
        reset();
        return &m_p;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }

    // Hands out a new reference through an out-parameter (the usual "*out = x; x->AddRef()").
    void copyTo(T **out) const
    {
        *out = m_p;
        if (m_p)
            m_p->AddRef();
    }

    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    T &operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const RefPtr &other) const { return m_p == other.m_p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }

private:
    T *m_p = nullptr;
};

} // namespace ZB
