#pragma once

#include <utility>

// A reference-counted pointer: copies share one object, which is deleted with
// the last copy. The count is a plain integer, so an object shared this way
// must stay on one thread.
template <class T>
class rcptr {
public:
    rcptr() = default;
    explicit rcptr(T* ip_object) : mp_object(ip_object), mp_refCount(ip_object ? new int(1) : nullptr) {}
    rcptr(const rcptr& i_other) : mp_object(i_other.mp_object), mp_refCount(i_other.mp_refCount) { Share(); }
    rcptr& operator=(const rcptr& i_other)
    {
        if (mp_object != i_other.mp_object) {
            Release();
            mp_object = i_other.mp_object;
            mp_refCount = i_other.mp_refCount;
            Share();
        }
        return *this;
    }
    ~rcptr() { Release(); }

    T* operator->() const { return mp_object; }
    T& operator*() const { return *mp_object; }
    T* get() const { return mp_object; }
    int RefCount() const { return mp_refCount ? *mp_refCount : 0; }

private:
    void Share()
    {
        if (mp_refCount)
            ++*mp_refCount;
    }
    void Release()
    {
        if (mp_refCount && --*mp_refCount == 0) {
            delete mp_object;
            delete mp_refCount;
        }
        mp_object = nullptr;
        mp_refCount = nullptr;
    }

    T* mp_object = nullptr;
    int* mp_refCount = nullptr;
};
