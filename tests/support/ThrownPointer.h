#pragma once

// The store reports misuse by throwing a pointer to an exception object made
// with new; whoever catches it deletes it. Tests that expect such a throw
// use this instead of QVERIFY_EXCEPTION_THROWN, which would leak the object.

// Whether the call throws a pointer to an E; the thrown object is deleted.
template <class E, class Call>
bool ThrowsPointer(Call i_call)
{
    try {
        i_call();
    } catch (E* ip_thrown) {
        delete ip_thrown;
        return true;
    }
    return false;
}
