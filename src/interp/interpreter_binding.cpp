#include "interp/interpreter_binding.h"

#include "interp/display_device.h"
#include "interp/interpreter_results.h"
#include "platform/system_services.h"
#include "platform/thread_record.h"

#include <cstring>

namespace vn {

const char* const kInterpreterEntryNames[kInterpreterEntryPointCount] = {
    "gsapi_revision",
    "gsapi_new_instance",
    "gsapi_delete_instance",
    "gsapi_set_stdio",
    "gsapi_set_poll",
    "gsapi_set_display_callback",
    "gsapi_init_with_args",
    "gsapi_run_string",
    "gsapi_run_file",
    "gsapi_run_string_begin",
    "gsapi_run_string_continue",
    "gsapi_run_string_end",
    "gsapi_exit",
};

namespace {

int32_t callerHandleValue = 10;

// The interpreter's banner and messages go nowhere, and it reads an empty
// standard input, so a render never touches the host's streams.
int32_t VN_INTERP_CALL silentInput(void*, char*, int32_t) { return 0; }
int32_t VN_INTERP_CALL silentOutput(void*, const char*, int32_t length) { return length; }

// Each entry point's slot, in the order of the names.
void resolveEntryPoint(InterpreterEntryPoints& entry, int32_t index, void* address)
{
    // The slots are all pointer-sized function pointers laid out in name order.
    static_assert(sizeof(entry.revision) == sizeof(void*), "entry points are one word");
    std::memcpy(reinterpret_cast<unsigned char*>(&entry) + size_t(index) * sizeof(void*), &address,
                sizeof address);
}

}  // namespace

void* interpreterCallerHandle() { return &callerHandleValue; }

int32_t loadInterpreter(InterpreterBlock* block)
{
    if (block->library)
        return kInterpreterSuccess;
    block->live = 0;
    void* library = sys::loadLibrary(sys::kInterpreterLibraryName);
    if (!library)
        return kInterpreterNotReady;
    InterpreterEntryPoints entry{};
    for (int32_t i = 0; i < kInterpreterEntryPointCount; ++i) {
        void* address = sys::findProcedure(library, kInterpreterEntryNames[i]);
        if (!address) {
            block->entry = InterpreterEntryPoints{};
            sys::freeLibrary(library);
            block->library = nullptr;
            return kInterpreterNotReady;
        }
        resolveEntryPoint(entry, i, address);
    }
    block->entry = entry;
    block->library = library;
    return kInterpreterSuccess;
}

void unloadInterpreter(InterpreterBlock* block)
{
    // An instance left live by a failed start-up goes before its library.
    endInstance(block);
    block->entry = InterpreterEntryPoints{};
    if (block->library) {
        sys::freeLibrary(block->library);
        block->library = nullptr;
    }
}

int32_t startInstance(InterpreterBlock* block, int32_t argumentCount, char** arguments)
{
    const InterpreterEntryPoints& entry = block->entry;
    if (!block->library || block->live || !entry.newInstance || !entry.setDisplayCallback || !entry.initWithArgs)
        return kInterpreterNotReady;
    // new_instance reads its slot: anything but null there is taken as an
    // instance to share, so a stale pointer would crash it.
    void* instance = nullptr;
    int32_t result = entry.newInstance(&instance, interpreterCallerHandle());
    block->instance = instance;
    if (result != kInterpreterSuccess)
        return result;
    // An instance without its display callbacks would call through null
    // ones, and one without silent streams would print: either is deleted
    // again before its start-up (which alone needs exit first).
    result = entry.setStdio ? entry.setStdio(instance, silentInput, silentOutput, silentOutput) : kInterpreterSuccess;
    if (result == kInterpreterSuccess)
        result = entry.setDisplayCallback(instance, displayCallbackTable());
    if (result != kInterpreterSuccess) {
        if (entry.deleteInstance)
            entry.deleteInstance(instance);
        block->instance = nullptr;
        return result;
    }
    block->live = 1;
    return entry.initWithArgs(instance, argumentCount, arguments);
}

int32_t endInstance(InterpreterBlock* block)
{
    const InterpreterEntryPoints& entry = block->entry;
    if (!block->library || !block->live)
        return kInterpreterNotReady;
    if (entry.exit && entry.deleteInstance) {
        entry.exit(block->instance);
        entry.deleteInstance(block->instance);
        block->instance = nullptr;
        block->live = 0;
    }
    return kInterpreterSuccess;
}

static_assert(sizeof(InterpreterBlock) <= kInterpreterSlotBytes, "the block fits the thread record's slot");

InterpreterBlock* threadInterpreterBlock()
{
    ThreadRecord* record = threadRecord();
    return record ? static_cast<InterpreterBlock*>(record->slots[kInterpreterSlot]) : nullptr;
}

InterpreterBlock* existingThreadInterpreterBlock()
{
    ThreadRecord* record = existingThreadRecord();
    return record ? static_cast<InterpreterBlock*>(record->slots[kInterpreterSlot]) : nullptr;
}

void registerInterpreterThreadSlot()
{
    registerThreadSlotDestructor(kInterpreterSlot,
                                 [](void* block) { unloadInterpreter(static_cast<InterpreterBlock*>(block)); });
}

}  // namespace vn
