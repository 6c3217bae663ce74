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

// A word of a record that the kernel hands back unchanged to whoever put it
// there (the caller data of the I/O functions, a save or delete request's
// caller context). It is 32 bits in the kernel's records; a build with wider
// pointers makes it pointer-wide, so that it can still carry an address.
#if defined(__i386__)
typedef uint32_t ThreadWord;
#else
typedef uintptr_t ThreadWord;
#endif

// Offsets of the kernel's records hold only where pointers are 32 bits wide.
#if defined(__i386__)
#define VN_ASSERT_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " must be at byte " #offset)
#else
#define VN_ASSERT_OFFSET(type, field, offset) static_assert(true, "")
#endif
