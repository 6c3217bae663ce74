// Calling convention and packing of the kernel interface.
#pragma once

#include <cstddef>
#include <cstdint>

// The kernel calls the exports and its callbacks with the standard calling
// convention: the callee removes the arguments. On x86-64 there is only one
// convention, so the attribute is left out there.
#if defined(__i386__)
#define VN_STDCALL __attribute__((stdcall))
#else
#define VN_STDCALL
#endif

#define VN_EXPORT extern "C" __attribute__((visibility("default")))

// Offsets of the kernel's records hold only where pointers are 32 bits wide.
#if defined(__i386__)
#define VN_ASSERT_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " must be at byte " #offset)
#else
#define VN_ASSERT_OFFSET(type, field, offset) static_assert(true, "")
#endif
