// Helpers of the scanner tests: a record with recording hooks, feeding in
// chunks, a field-by-field comparison of two records, and an allocator that
// fails on request and counts what is still held.
#pragma once

#include "dsc/dsc_scanner.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vn::test {

// One call of the error hook.
struct SeenMessage {
    int32_t code;
    std::string line;  // the line (or text) passed, empty for none
    bool hadLine;
};

// What the hooks of a record saw, and how the error hook answers.
struct HookLog {
    std::vector<SeenMessage> messages;
    std::vector<std::string> debugTexts;
    std::map<int32_t, DscReply> replies;  // per code; missing codes answer defaultReply
    DscReply defaultReply = kDscReplyIgnore;

    std::string debugOutput() const;
    int count(int32_t code) const;
};

// The allocator of the memory tests: fails the allocation numbered failAt
// (counted from 1; 0 never), or every one from failAt on when failFrom.
// live counts the blocks held, the scanner record included.
struct TestAllocator {
    int32_t calls = 0;
    int32_t failAt = 0;
    bool failFrom = false;
    int32_t live = 0;
    int32_t frees = 0;
};

void* testAlloc(size_t size, void* closure);
void testFree(void* pointer, void* closure);

struct ScannerDeleter {
    void operator()(DscScanner* scanner) const { dscDestroy(scanner); }
};
using ScannerPtr = std::unique_ptr<DscScanner, ScannerDeleter>;

// A created record: with hooks writing into log when log is given, and
// with the test allocator when allocator is given.
ScannerPtr makeScanner(HookLog* log = nullptr, TestAllocator* allocator = nullptr);

// Feeds bytes in chunks of chunk bytes (0: one piece) and answers the
// result of every feed.
std::vector<int32_t> feedChunks(DscScanner* scanner, const std::string& bytes, size_t chunk = 0);

// Feeds in one piece and finishes; answers the result of dscFinish.
int32_t scanAll(DscScanner* scanner, const std::string& bytes, size_t chunk = 0);

// Differences between two records, one line each; empty when equal. The
// buffer's working state (buffer, dataLength, dataIndex, dataOffset, line)
// is not compared.
std::string compareRecords(const DscScanner& a, const DscScanner& b);

// The lines of the unknown-line reports in the debug texts, as
// "section|number|text".
std::vector<std::string> unknownReports(const HookLog& log);

// A record with its hook log; the log outlives the record.
struct Session {
    HookLog log;
    ScannerPtr scanner;

    explicit Session(bool hooks = true) : scanner(makeScanner(hooks ? &log : nullptr)) {}
    DscScanner* get() const { return scanner.get(); }
    DscScanner* operator->() const { return scanner.get(); }
    int32_t feed(const std::string& bytes) { return dscFeed(get(), bytes.data(), uint32_t(bytes.size())); }
    int32_t finish() { return dscFinish(get()); }
    std::vector<int32_t> feedChunks(const std::string& bytes, size_t chunk)
    {
        return test::feedChunks(get(), bytes, chunk);
    }
};

std::string dataPath(const std::string& name);

}  // namespace vn::test
