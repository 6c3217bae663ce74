// The interpreter binding, the render jobs and page delivery against a fake
// interpreter library that a script drives: loading all or nothing, the
// instance's start and end, the run results each job accepts, the argument
// vectors and the rows, palettes and flags that reach the kernel.
#include "fakes/fake_interpreter.h"
#include "interp/display_device.h"
#include "interp/interpreter_binding.h"
#include "interp/render_arguments.h"
#include "interp/render_job.h"
#include "platform/system_services.h"
#include "platform/thread_record.h"
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"
#include "support/test_data.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vn::test {
namespace {

#ifdef _WIN32
std::string fakePath(const char* variant) { return std::string(VN_FAKE_INTERPRETER_DIR) + "/" + variant + "/VNPSI32.DLL"; }
#else
std::string fakePath(const char* variant) { return std::string(VN_FAKE_INTERPRETER_DIR) + "/" + variant + "/libgs.so.10"; }
#endif

bool isLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// The fake loaded by its path before the filter asks for "libgs.so.10", so
// that the filter's load finds it by that name. The test's own reference
// goes with the holder.
class FakeInterpreter {
public:
    explicit FakeInterpreter(const char* variant) : path_(fakePath(variant))
    {
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            auto reset = reinterpret_cast<FakeResetFunction>(dlsym(handle_, "resetFakeInterpreter"));
            auto find = reinterpret_cast<FakeScriptFunction>(dlsym(handle_, "fakeInterpreterScript"));
            if (reset && find) {
                reset();
                script_ = find();
            }
        }
    }
    ~FakeInterpreter() { release(); }
    void release()
    {
        if (handle_)
            dlclose(handle_);
        handle_ = nullptr;
    }
    FakeInterpreterScript* operator->() const { return script_; }
    FakeInterpreterScript& script() const { return *script_; }
    bool ready() const { return script_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    FakeInterpreterScript* script_ = nullptr;
};

// Runs work on a thread of its own, so that the thread's records (and the
// interpreter library they hold) are destroyed when it ends.
void onFreshThread(const std::function<void()>& work)
{
    registerInterpreterThreadSlot();  // as the library's process attach does
    DllMain(nullptr, kThreadAttach, nullptr);
    std::thread(work).join();
}

struct Load {
    int32_t result;
    BitmapHolder bitmap;
};

FileInfo pageInfo(int32_t formatCode, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t pageNumber = 1,
                  int32_t pageCount = 1)
{
    FileInfo info{};
    info.formatCode = formatCode;
    info.width = width;
    info.height = height;
    info.bitsPerPixel = bitsPerPixel;
    info.pageNumber = pageNumber;
    info.pageCount = pageCount;
    info.rowOrder = 4;
    info.xResolution = info.yResolution = 72;
    return info;
}

// fltLoad of file into a new bitmap of the FileInfo's size (or of the given
// bitmap size), after tweak has changed the request.
int32_t load(const std::string& file, const FileInfo& info, vnk::Bitmap* bitmap,
             const std::function<void(LoadRequest*)>& tweak = nullptr)
{
    LoadRequest* request = vnk::createLoadRequest(file.c_str(), &info, &bitmap->header, info.pageNumber, 72, 72,
                                                  kernelCaller());
    if (!request)
        return -999;
    request->textAlphaBits = 4;
    request->graphicsAlphaBits = 2;
    if (tweak)
        tweak(request);
    int32_t result = fltLoad(request);
    vnk::freeLoadRequest(request);
    return result;
}

const std::string kPdf = testDataFile("pdf/ghostscript-two-pages.pdf");   // page 1: 420 x 595 points
const std::string kPostScript = testDataFile("dsc/groff-landscape-a4.ps");

TEST(InterpreterBinding, AMissingEntryPointLeavesNothingLoaded)
{
    FakeInterpreter fake("without-run-file");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(420, 595, 24, vnk::kRowOrderBottomUp, 72, 72));
        EXPECT_EQ(load(kPdf, pageInfo(146, 420, 595, 24), bitmap.get()), kErrorInterpreterMissing);
        EXPECT_EQ(load(kPostScript, pageInfo(222, 612, 792, 24), bitmap.get()), kErrorInterpreterMissing);
    });
    EXPECT_EQ(fake->newInstanceCalls, 0);
    fake.release();
    EXPECT_FALSE(isLoaded(fake.path())) << "the filter holds no reference to the library";
}

TEST(InterpreterBinding, OneLoadPerThreadFreedWhenTheThreadEnds)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    const int32_t recordsBefore = threadRecordCount();
    onFreshThread([&] {
        for (int round = 0; round < 2; ++round) {
            BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
            EXPECT_EQ(load(kPostScript, pageInfo(222, 100, 50, 24), bitmap.get()), kSuccess);
            EXPECT_EQ(bitmap->deliveryLog.calls, 50) << "the blank start-up device is not delivered";
        }
        EXPECT_EQ(threadRecordCount(), recordsBefore + 1);
    });
    EXPECT_EQ(threadRecordCount(), recordsBefore);
    EXPECT_EQ(displayDeviceCount(), 0);
    EXPECT_EQ(fake->newInstanceCalls, 2);
    EXPECT_EQ(fake->exitCalls, 2);
    EXPECT_EQ(fake->deleteCalls, 2);
    EXPECT_EQ(fake->slotWasSetCount, 0) << "new_instance always finds a null slot";
    EXPECT_EQ(fake->setStdioCalls, 2) << "standard streams are silenced";
    // The version 1.0 table: 52 bytes where pointers are 32 bits wide.
    EXPECT_EQ(fake->tableSize, sizeof(void*) == 4 ? 52 : int32_t(sizeof(DisplayCallbacks)));
    EXPECT_EQ(fake->versionMajor, 1);
    EXPECT_EQ(fake->versionMinor, 0);
    ASSERT_NE(fake->callerHandle, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(fake->callerHandle), 10);
    fake.release();
    // Two renders took one reference, which the thread's end gave back.
    EXPECT_FALSE(isLoaded(fake.path()));
}

TEST(InterpreterBinding, StartFailures)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        const FileInfo info = pageInfo(222, 100, 50, 24);
        // A start-up out of memory answers -1 and ends its instance at
        // once, so that the next job renders.
        fake->initResult = -25;
        EXPECT_EQ(load(kPostScript, info, bitmap.get()), kErrorNoMemory);
        EXPECT_EQ(fake->exitCalls, 1);
        EXPECT_EQ(fake->deleteCalls, 1);
        fake->initResult = 0;
        EXPECT_EQ(load(kPostScript, info, bitmap.get()), kSuccess);
        EXPECT_EQ(fake->newInstanceCalls, 2);
        EXPECT_EQ(fake->exitCalls, 2);
        EXPECT_EQ(fake->slotWasSetCount, 0);

        // Other start-up failures end the instance at once.
        fake->initResult = -100;
        EXPECT_EQ(load(kPdf, pageInfo(146, 420, 595, 24), bitmap.get()), kErrorInstanceStart);
        EXPECT_EQ(fake->exitCalls, 3);
        fake->initResult = 0;
        // new_instance itself failing leaves nothing to end.
        fake->newInstanceResult = -1;
        EXPECT_EQ(load(kPdf, pageInfo(146, 420, 595, 24), bitmap.get()), kErrorInstanceStart);
        EXPECT_EQ(fake->exitCalls, 3);
        fake->newInstanceResult = 0;
        // An instance whose display callbacks cannot be set never starts: it
        // is deleted without its start-up or exit.
        fake->setDisplayCallbackResult = -25;
        int32_t deletes = fake->deleteCalls;
        EXPECT_EQ(load(kPdf, pageInfo(146, 420, 595, 24), bitmap.get()), kErrorNoMemory);
        EXPECT_EQ(fake->exitCalls, 3);
        EXPECT_EQ(fake->deleteCalls, deletes + 1);
        fake->setDisplayCallbackResult = 0;
        // A page selection that fails ends the job before the file runs,
        // which would deliver the first page instead.
        const FileInfo third = pageInfo(222, 100, 50, 24, 3, 5);
        for (int32_t selectionResult : {-25, -20}) {
            fake->selectionResult = selectionResult;
            int32_t runs = fake->runCalls;
            int32_t exits = fake->exitCalls;
            EXPECT_EQ(load(kPostScript, third, bitmap.get()), selectionResult == -25 ? kErrorNoMemory : kErrorPdfOpen);
            // The sections run, and the whole-file run the job falls back
            // to, each fail at their selection and end their instance.
            EXPECT_GE(fake->runCalls, runs + 1);
            EXPECT_EQ(fake->exitCalls - exits, fake->runCalls - runs);
        }
        fake->selectionResult = 0;
        fake->newInstanceResult = 0;
        EXPECT_EQ(load(kPostScript, info, bitmap.get()), kSuccess);
    });
    EXPECT_EQ(displayDeviceCount(), 0);

    // A thread that ends with its instance still live ends it with the library.
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        fake->initResult = -25;
        EXPECT_EQ(load(kPostScript, pageInfo(222, 100, 50, 24), bitmap.get()), kErrorNoMemory);
        fake->initResult = 0;
    });
    EXPECT_EQ(fake->deleteCalls, fake->newInstanceCalls - 1) << "every instance made, all but the failed new_instance";
    EXPECT_EQ(displayDeviceCount(), 0);
}

TEST(InterpreterBinding, RunResultsEachJobAccepts)
{
    struct RunCase {
        int32_t formatCode;
        int32_t runResult;
        int32_t answer;
    };
    const RunCase cases[] = {
        {146, 0, kSuccess}, {146, -101, kSuccess}, {146, -1780, kSuccess}, {146, -12, kSuccess},
        {146, -20, kSuccess}, {146, -8, kSuccess}, {146, -21, kErrorPdfOpen}, {146, -1, kErrorPdfOpen},
        {146, -100, kErrorPdfOpen}, {222, 0, kSuccess}, {222, -101, kSuccess}, {222, -1780, kSuccess},
        {222, -21, kSuccess}, {222, -12, kSuccess}, {222, -20, kErrorPdfOpen}, {222, -8, kErrorPdfOpen},
        {16, -9, kErrorPdfOpen},
    };
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        for (const RunCase& c : cases) {
            BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
            fake->runResult = c.runResult;
            const std::string& file = c.formatCode == 146 ? kPdf : kPostScript;
            EXPECT_EQ(load(file, pageInfo(c.formatCode, 100, 50, 24), bitmap.get()), c.answer)
                << c.formatCode << " run " << c.runResult;
        }
        // A run that delivers no page does not answer an earlier page's status.
        fake->runResult = 0;
        fake->callPage = 0;
        fake->width = 0;
        BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        EXPECT_EQ(load(kPostScript, pageInfo(222, 100, 50, 24), bitmap.get()), kErrorPdfOpen);
    });
}

TEST(InterpreterBinding, KernelRefusalsDuringDelivery)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        BitmapHolder stopped(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        stopped->delivery.stopAtCall = 11;  // row 10
        EXPECT_EQ(load(kPostScript, pageInfo(222, 100, 50, 24), stopped.get()), kErrorKernelStop);
        EXPECT_EQ(stopped->deliveryLog.calls, 11);
        EXPECT_EQ(stopped->deliveryLog.lastRowIndex, 10);

        BitmapHolder failed(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        failed->delivery.failAtCall = 5;
        failed->delivery.failResult = kErrorReadFailed;
        EXPECT_EQ(load(kPdf, pageInfo(146, 100, 50, 24), failed.get()), kErrorPdfOpen);
        EXPECT_EQ(failed->deliveryLog.calls, 5);
    });
}

// The sanitizers' allocators end the process instead of answering null.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VN_ALLOCATION_FAILS_LOUDLY 1
#else
#define VN_ALLOCATION_FAILS_LOUDLY 0
#endif

#if !VN_ALLOCATION_FAILS_LOUDLY
// Limits the process's address space to what it uses now plus spare bytes.
bool limitAddressSpace(size_t spare)
{
    unsigned long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + spare;
    return read && setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

// A page whose row buffer or crop buffer cannot be had fails for want of
// memory: the load answers -1 and no row reaches the kernel. The
// rendered rows are 48 MB wide; the process may grow by half a row (no row
// buffer) or by one and a half (a row buffer but no crop buffer).
TEST(InterpreterBindingDeathTest, DeliveryWithoutMemory)
{
#if VN_ALLOCATION_FAILS_LOUDLY
    GTEST_SKIP() << "the sanitizers' allocators do not answer null";
#else
    constexpr int32_t kWidth = 16 * 1024 * 1024;
    constexpr size_t kRowBytes = size_t(kWidth) * 3;
    struct Case {
        const char* name;
        int32_t bitmapWidth;
        size_t spare;
    };
    const Case cases[] = {
        {"no row buffer", kWidth, kRowBytes / 2},
        {"no crop buffer", 10, kRowBytes + kRowBytes / 2},
    };
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    fake->width = kWidth;
    fake->height = 1;
    fake->raster = 1;
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                registerInterpreterThreadSlot();
                DllMain(nullptr, kThreadAttach, nullptr);
                BitmapHolder bitmap(vnk::createBitmap(c.bitmapWidth, 1, 24, vnk::kRowOrderBottomUp, 72, 72));
                if (!bitmap.get() || !limitAddressSpace(c.spare)) {
                    std::fprintf(stderr, "no limit\n");
                    _exit(1);
                }
                int32_t answer = load(kPostScript, pageInfo(222, c.bitmapWidth, 1, 24), bitmap.get());
                std::fprintf(stderr, "answer %d, rows %d\n", answer, bitmap->deliveryLog.calls);
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "answer -1, rows 0")
            << c.name;
    }
#endif
}

// The raster row that the fake wrote at memory row y, byte i.
uint8_t fakeByte(int32_t y, int32_t i) { return uint8_t(y * 7 + i * 3 + 1); }

TEST(InterpreterBinding, RowsReachTheKernelBottomFirstCutToTheBitmap)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        // A 24-bit raster of 100 x 50 into a bitmap of 60 x 30, in the order
        // the job asks for (the raster's first row is the page's bottom row)
        // and in the order of a format word that says top row first.
        struct OrderCase {
            const char* name;
            uint32_t format;   // 0: the job's own
            bool bottomFirst;  // the raster's first row is the bottom row
        };
        const OrderCase orders[] = {{"bottom row first", 0, true}, {"top row first", 0x10804, false}};
        for (const OrderCase& c : orders) {
            fake->format = c.format;
            BitmapHolder bitmap(vnk::createBitmap(60, 30, 24, vnk::kRowOrderBottomUp, 72, 72));
            ASSERT_EQ(load(kPostScript, pageInfo(222, 60, 30, 24), bitmap.get()), kSuccess) << c.name;
            const vnk::RowDeliveryLog& log = bitmap->deliveryLog;
            EXPECT_EQ(log.calls, 30) << c.name;
            EXPECT_EQ(log.rowsStored, 30) << c.name << ": each row once";
            EXPECT_EQ(log.rowsOutOfSequence, 0) << c.name << ": rows 0, 1, 2 and so on";
            EXPECT_EQ(log.firstFlags, 0x07u) << c.name;
            EXPECT_EQ(log.lastFlags, 0x0Bu) << c.name;
            EXPECT_EQ(log.lastRowIndex, 29) << c.name;
            EXPECT_EQ(log.lastRowCount, 1) << c.name;
            EXPECT_EQ(log.paletteCalls, 0) << c.name;
            bool same = true;
            for (int32_t r = 0; r < 30 && same; ++r) {
                const uint8_t* row = vnk::bitmapRow(bitmap.get(), r);  // stored bottom-up: row r from the bottom
                const int32_t memoryRow = c.bottomFirst ? r : 49 - r;
                for (int32_t i = 0; i < 180 && same; ++i)
                    same = row[i] == fakeByte(memoryRow, i);
            }
            EXPECT_TRUE(same) << c.name << ": row r is the page's r-th row from the bottom, from its left edge";
        }
        fake->format = 0;

        // One row: first and last at once.
        fake->height = 1;
        BitmapHolder single(vnk::createBitmap(100, 1, 24, vnk::kRowOrderBottomUp, 72, 72));
        ASSERT_EQ(load(kPostScript, pageInfo(222, 100, 1, 24), single.get()), kSuccess);
        EXPECT_EQ(single->deliveryLog.firstFlags, 0x0Fu);
    });
}

TEST(InterpreterBinding, PalettesAndDepths)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        struct DepthCase {
            int32_t bits;
            int32_t raster;
            int32_t colours;
        };
        for (const DepthCase& c : {DepthCase{1, 16, 2}, DepthCase{4, 52, 16}, DepthCase{8, 100, 96},
                                   DepthCase{16, 200, 0}, DepthCase{32, 400, 0}}) {
            fake->raster = c.raster;
            // An interpreter that renders in the palette format itself.
            fake->format = displayFormatFor(c.bits);
            BitmapHolder bitmap(vnk::createBitmap(100, 50, c.bits, vnk::kRowOrderBottomUp, 72, 72));
            ASSERT_EQ(load(kPostScript, pageInfo(222, 100, 50, c.bits), bitmap.get()), kSuccess) << c.bits;
            EXPECT_EQ(bitmap->deliveryLog.calls, 50) << c.bits;
            if (c.colours) {
                EXPECT_EQ(bitmap->deliveryLog.callsBeforePalette, 0) << c.bits << ": palette before the first row";
                EXPECT_EQ(bitmap->colourCount, c.colours) << c.bits;
            }
            // Rows as the interpreter wrote them (32 bits: the fourth byte
            // too); the raster's first row is the page's bottom row. The fake
            // writes its pattern over the padding too: the bits after the
            // last pixel (at 1 bit, half the thirteenth byte) and the bytes
            // after them reach the kernel as zero.
            const uint8_t* bottom = vnk::bitmapRow(bitmap.get(), 0);
            const int32_t pixelBits = c.bits * 100;
            bool same = true;
            for (int32_t i = 0; i < bitmap->header.bytesPerLine && same; ++i) {
                int32_t used = std::min(8, std::max(0, pixelBits - i * 8));
                same = bottom[i] == uint8_t(fakeByte(0, i) & (0xFF00 >> used));
            }
            EXPECT_TRUE(same) << c.bits;
            const vnk::BitmapColour* colours = bitmap->colours;
            auto rgb = [&](int i) {
                return std::to_string(colours[i].red) + "," + std::to_string(colours[i].green) + "," +
                       std::to_string(colours[i].blue);
            };
            if (c.bits == 1) {
                EXPECT_EQ(rgb(0), "255,255,255");
                EXPECT_EQ(rgb(1), "0,0,0");
            } else if (c.bits == 4) {
                EXPECT_EQ(rgb(7), "170,170,170");
                EXPECT_EQ(rgb(8), "85,85,85");
                EXPECT_EQ(rgb(4), "128,0,0");
                EXPECT_EQ(rgb(12), "255,0,0");
                EXPECT_EQ(rgb(11), "0,255,255");
                EXPECT_EQ(rgb(15), "255,255,255");
            } else if (c.bits == 8) {
                EXPECT_EQ(rgb(0), "0,0,0");
                EXPECT_EQ(rgb(27), "85,170,255");
                EXPECT_EQ(rgb(63), "255,255,255");
                EXPECT_EQ(rgb(64), "0,0,0");
                EXPECT_EQ(rgb(77), "107,107,107");  // grey 13: 13 x 8 + 13 / 4
                EXPECT_EQ(rgb(95), "255,255,255");
            }
        }
        fake->format = 0;
    });
}

TEST(InterpreterBinding, RasterGeometryFromTheInterpreter)
{
    struct GeometryCase {
        const char* name;
        uint32_t format;
        int32_t width, raster, bitmapBits;
        int32_t answer, rows;
    };
    const GeometryCase cases[] = {
        {"native 2 bits: not a depth the device takes", 0x10201, 100, 28, 1, kErrorPdfOpen, 0},
        {"no raster", 0x10804, 100, 0, 24, kErrorPdfOpen, 0},
        {"CMYK as 24 bits", 0x10808, 100, 400, 24, kSuccess, 50},
        {"grey 8 bits", 0x10802, 100, 100, 8, kSuccess, 50},
        {"grey 4 bits", 0x10402, 100, 52, 4, kSuccess, 50},
        // Rows of 303 bytes where row bytes are 304: the interpreter's own
        // row length addresses them and the last byte is zero.
        {"raster shorter than row bytes", 0x10804, 101, 303, 24, kSuccess, 50},
        // 16 bits big-endian is counted as 24, wider than its raster.
        {"native 16 bits, big-endian", 0x02001, 100, 200, 24, kSuccess, 50},
    };
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        for (const GeometryCase& c : cases) {
            fake->format = c.format;
            fake->width = c.width;
            fake->raster = c.raster;
            BitmapHolder bitmap(vnk::createBitmap(c.width, 50, c.bitmapBits, vnk::kRowOrderBottomUp, 72, 72));
            EXPECT_EQ(load(kPostScript, pageInfo(222, c.width, 50, c.bitmapBits), bitmap.get()), c.answer) << c.name;
            EXPECT_EQ(bitmap->deliveryLog.rowsStored, c.rows) << c.name;
            if (c.format == 0x10802) {
                EXPECT_EQ(bitmap->colourCount, 256);
                EXPECT_EQ(bitmap->colours[200].green, 200);
            }
            if (c.format == 0x10402) {
                EXPECT_EQ(bitmap->colours[3].red, 51);
            }
            if (c.raster == 303) {
                const uint8_t* row = vnk::bitmapRow(bitmap.get(), 0);
                EXPECT_EQ(row[302], fakeByte(49, 302));
                EXPECT_EQ(row[303], 0);
            }
        }
    });
}

TEST(InterpreterBinding, CallbacksOfOtherDevicesDoNothing)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        fake->strayCallbacks = 1;
        fake->handleForCallbacks = reinterpret_cast<void*>(0x1234);
        BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        EXPECT_EQ(load(kPostScript, pageInfo(222, 100, 50, 24), bitmap.get()), kSuccess);
        EXPECT_EQ(bitmap->deliveryLog.calls, 50) << "one page, from its own device";
    });
    EXPECT_EQ(displayDeviceCount(), 0);
}

std::vector<std::string> arguments(const FakeInterpreterScript& script)
{
    std::vector<std::string> list;
    for (int32_t i = 0; i < script.argumentCount; ++i)
        list.push_back(script.arguments[i]);
    return list;
}

// At 4 and 8 bits the interpreter renders 24-bit rows, which reach the
// kernel reduced to the palette it was given: indexes within the palette
// whose colours keep the row's mean colour.
TEST(InterpreterBinding, PalettePagesAreReducedFrom24BitRows)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        for (int32_t bits : {4, 8}) {
            SCOPED_TRACE(bits);
            fake->raster = 300;
            BitmapHolder bitmap(vnk::createBitmap(100, 50, bits, vnk::kRowOrderBottomUp, 72, 72));
            ASSERT_EQ(load(kPostScript, pageInfo(222, 100, 50, bits), bitmap.get()), kSuccess);
            std::vector<std::string> got = arguments(fake.script());
            EXPECT_EQ(got[1], "-dDisplayFormat=198660");
            EXPECT_EQ(got[11], "-dBitsPerPixel=24");
            EXPECT_EQ(bitmap->deliveryLog.calls, 50);
            EXPECT_EQ(bitmap->deliveryLog.callsBeforePalette, 0);
            const int32_t count = bits == 8 ? 96 : 16;
            EXPECT_EQ(bitmap->colourCount, count);
            for (int32_t i = 0; i < count; ++i) {
                uint8_t r, g, b;
                displayPaletteEntry(displayFormatFor(bits), uint32_t(i), &r, &g, &b);
                EXPECT_TRUE(bitmap->colours[i].red == r && bitmap->colours[i].green == g && bitmap->colours[i].blue == b)
                    << "entry " << i;
            }
            int64_t source[3] = {0, 0, 0}, reduced[3] = {0, 0, 0};
            int32_t outside = 0;
            for (int32_t y = 0; y < 50; ++y) {
                for (int32_t x = 0; x < 100; ++x) {
                    outside += vnk::pixelValue(bitmap.get(), x, y) >= uint32_t(count);
                    vnk::BitmapColour colour = vnk::pixelColour(bitmap.get(), x, y);
                    reduced[0] += colour.red;
                    reduced[1] += colour.green;
                    reduced[2] += colour.blue;
                    for (int c = 0; c < 3; ++c)
                        source[c] += fakeByte(y, x * 3 + 2 - c);
                }
            }
            EXPECT_EQ(outside, 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(double(reduced[c]) / 5000, double(source[c]) / 5000, 2.0) << "channel " << c;
        }
    });
}

// The fonts folder as the interpreter's font path only where a page may
// need a font that the interpreter would not find by itself.
std::string fontPathElement(bool needed)
{
    char fonts[260];
    if (!needed || findFontsFolder(fonts) != kSuccess)
        return "-dNOPAUSE";
    return "-sFONTPATH=" + std::string(fonts);
}

TEST(InterpreterBinding, PdfArgumentVector)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    vnk::setResourceDirectory("/opt/res");
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(2550, 3300, 8, vnk::kRowOrderBottomUp, 300, 300));
        FileInfo info = pageInfo(146, 2550, 3300, 8, 2, 2);
        EXPECT_EQ(load(kPdf, info, bitmap.get(), [](LoadRequest* r) {
            r->xResolution = r->yResolution = 300;
            std::strcpy(r->password, "pass word");
            r->pageSelection->pageNumber = 2;
        }), kSuccess);
        // The page's one font is Helvetica, not embedded: the interpreter's own.
        const std::string fontPath = fontPathElement(false);
        const std::vector<std::string> expected = {
            // An 8-bit page is rendered in 24-bit colour and reduced to the palette.
            "-dNOPLATFONTS", "-dDisplayFormat=198660", "-dBitsPerPixel=24", "-dTextAlphaBits=4",
            "-dGraphicsAlphaBits=2", "-dDEVICEXRESOLUTION=300", "-dDEVICEYRESOLUTION=300", "-dUseCropBox",
            // page 2 of the fixture: 300 x 200 points
            "-dDEVICEWIDTHPOINTS=300", "-dDEVICEHEIGHTPOINTS=200", "-dFirstPage=2", "-dLastPage=2",
            "-sPDFPassword=pass word", "-dUseCIEColor", "-I/opt/res/Lib;/opt/res/Fonts;/opt/res/Resource",
            fontPath, "-sDEVICE=display",
            "--permit-file-read=" + kPdf,
        };
        EXPECT_EQ(arguments(fake.script()), expected);
        ASSERT_EQ(fake->runTextCount + fake->runCalls, 1);
        EXPECT_EQ(std::string(fake->runTexts[0]), "(" + kPdf + ") run\n");
    });
    vnk::setResourceDirectory(nullptr);
    onFreshThread([&] {
        // Platform fonts, option 0x10, no resource directory, no password.
        BitmapHolder bitmap(vnk::createBitmap(420, 595, 1, vnk::kRowOrderBottomUp, 72, 72));
        EXPECT_EQ(load(kPdf, pageInfo(146, 420, 595, 1), bitmap.get(), [](LoadRequest* r) {
            r->platformFonts = 1;
            r->flags = 0x10;
            r->pageSelection->pageNumber = 0;
        }), kSuccess);
        std::vector<std::string> got = arguments(fake.script());
        ASSERT_EQ(got.size(), 18u);
        EXPECT_EQ(got[0], "-dNOPAUSE");
        EXPECT_EQ(got[1], "-dDisplayFormat=196865");
        EXPECT_EQ(got[3], "-dTextAlphaBits=1") << "anti-aliasing only at 8 bits and more";
        EXPECT_EQ(got[4], "-dGraphicsAlphaBits=1");
        EXPECT_EQ(got[8], "-dDEVICEWIDTHPOINTS=420");
        EXPECT_EQ(got[9], "-dDEVICEHEIGHTPOINTS=595");
        EXPECT_EQ(got[12], "-sPDFPassword=");
        EXPECT_EQ(got[13], "-dNOPAUSE");
        EXPECT_EQ(got[14], "-dNOPAUSE") << "an empty -I would take the next element as its path";
        EXPECT_EQ(got[15], "-dNOPAUSE");
    });
    // A page whose font is neither embedded nor the interpreter's own.
    TempDir work;
    const std::string content = "BT /F1 30 Tf 40 700 Td (x) Tj ET";
    const std::string systemFont = work.write(
        "font.pdf", buildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                              " /Resources << /Font << /F1 5 0 R >> >> >>",
                              "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                  "\nendstream",
                              "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans >>"}));
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(612, 792, 24, vnk::kRowOrderBottomUp, 72, 72));
        EXPECT_EQ(load(systemFont, pageInfo(146, 612, 792, 24), bitmap.get()), kSuccess);
        EXPECT_EQ(arguments(fake.script())[15], fontPathElement(true));
        EXPECT_EQ(load(systemFont, pageInfo(146, 612, 792, 24), bitmap.get(), [](LoadRequest* r) {
            r->platformFonts = 1;
        }), kSuccess);
        EXPECT_EQ(arguments(fake.script())[15], "-dNOPAUSE") << "platform fonts: no font path";
    });
}

TEST(InterpreterBinding, PostScriptArgumentVector)
{
    struct FormatCase {
        int32_t bits;
        const char* element;
    };
    const FormatCase formats[] = {
        {32, "-dDisplayFormat=198788"}, {16, "-dDisplayFormat=204801"}, {24, "-dDisplayFormat=198660"},
        {8, "-dDisplayFormat=198660"},  {4, "-dDisplayFormat=198660"},  {2, "-dDisplayFormat=196865"},
        {1, "-dDisplayFormat=196865"},
    };
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(2550, 3300, 24, vnk::kRowOrderBottomUp, 300, 300));
        EXPECT_EQ(load(kPostScript, pageInfo(16, 2550, 3300, 24), bitmap.get(), [](LoadRequest* r) {
            r->xResolution = r->yResolution = 300;
            r->flags = 0x01;
        }), kSuccess);
        // The neutral element where the listed one would make the page's
        // colours lighter than the file asks.
        const std::vector<std::string> expected = {
            "-dNOPLATFONTS", "-dDisplayFormat=198660", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=2",
            "-dFIXEDRESOLUTION", "-dDEVICEXRESOLUTION=300", "-dDEVICEYRESOLUTION=300", "-dNOPAUSE",
            "-dDEVICEWIDTHPOINTS=612", "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA", "-dBitsPerPixel=24",
            "-dNOPAUSE", fontPathElement(!sys::postScriptFindsSystemFonts()), "-sDEVICE=display",
            "--permit-file-read=" + kPostScript,
        };
        EXPECT_EQ(arguments(fake.script()), expected);

        for (const FormatCase& f : formats) {
            BitmapHolder small(vnk::createBitmap(100, 50, f.bits, vnk::kRowOrderBottomUp, 72, 72));
            load(kPostScript, pageInfo(222, 100, 50, f.bits), small.get(), [](LoadRequest* r) { r->platformFonts = 7; });
            std::vector<std::string> got = arguments(fake.script());
            ASSERT_EQ(got.size(), 16u);
            EXPECT_EQ(got[1], f.element);
            EXPECT_EQ(got[0], "-dNOPAUSE");
            EXPECT_EQ(got[10], "-dEPSCrop");
            EXPECT_EQ(got[13], "-dNOPAUSE");
        }
    });
}

// The byte offset of the n-th line beginning "%%Page:" (from 1), or of the
// line beginning "%%Trailer" for n 0.
uint32_t pageOffset(const std::string& bytes, int32_t n)
{
    size_t at = 0;
    for (int32_t seen = 0;; ++at) {
        at = bytes.find(n ? "\n%%Page:" : "\n%%Trailer", at);
        if (at == std::string::npos)
            return 0;
        if (!n || ++seen == n)
            return uint32_t(at + 1);
    }
}

std::string sectionsCommand(const std::string& path, std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
    std::string text = "1 dict begin /input (" + path + ") (r) file def\n{";
    for (const auto& range : ranges)
        text += " //input " + std::to_string(range.first) + " setfileposition //input " +
                std::to_string(range.second - range.first) + " () /SubFileDecode filter cvx exec\n";
    return text + "} end exec\n";
}

const char kEndAfterFirstPage[] = "<< /BeginPage { 0 gt { //systemdict /quit get exec } if } bind\n>> setpagedevice";

std::string selectionOf(int32_t earlier)
{
    const std::string n = std::to_string(earlier);
    return "<< /EndPage { 0 eq {\n" + n + " eq\t\ndup not { erasepage } if\n} { pop false } ifelse\n} bind\n"
           "/BeginPage { " + n + " gt { //systemdict /quit get exec } if } bind\n>> setpagedevice";
}

std::string rangeSelectionOf(int32_t earlier)
{
    const std::string n = std::to_string(earlier);
    return "<< /EndPage { 0 eq exch " + n + " le and } bind\n/BeginPage { " + n +
           " gt { //systemdict /quit get exec } if } bind\n>> setpagedevice";
}

// Which texts a PostScript page's render runs: for a file whose comments lay
// out its pages, the page selection of the first page and the page's
// sections; for another multi-page file the whole file with the
// interpreter's page range; for one page the whole file, ended after its
// first page. A selective run that brings no page out runs again whole, and
// only that run reaches the kernel.
TEST(InterpreterBinding, PostScriptPageSelection)
{
    const std::string laidOut = testDataFile("dsc/groff-man-gzip.ps");  // six pages
    const std::string bytes = readFile(laidOut);
    const uint32_t size = uint32_t(bytes.size());
    const std::string run = "(" + laidOut + ") run\n";
    struct Case {
        const char* name;
        int32_t page;
        int32_t pageCount;    // as fltInfo described the file
        int32_t firstPagedRun;
        int32_t kernelAnswer;  // of the first row
        std::vector<int32_t> argumentCounts;
        std::vector<std::string> texts;
        int32_t result;
    };
    const Case cases[] = {
        {"first page", 1, 6, 0, 1, {16},
         {selectionOf(0), sectionsCommand(laidOut, {{0, pageOffset(bytes, 2)}, {pageOffset(bytes, 0), size}})},
         kSuccess},
        {"middle page", 4, 6, 0, 1, {16},
         {selectionOf(0), sectionsCommand(laidOut, {{0, pageOffset(bytes, 1)},
                                                    {pageOffset(bytes, 4), pageOffset(bytes, 5)},
                                                    {pageOffset(bytes, 0), size}})},
         kSuccess},
        {"last page", 6, 6, 0, 1, {16},
         {selectionOf(0), sectionsCommand(laidOut, {{0, pageOffset(bytes, 1)}, {pageOffset(bytes, 6), size}})},
         kSuccess},
        {"a count the comments do not give", 3, 5, 0, 1, {18}, {rangeSelectionOf(2), run}, kSuccess},
        {"no page from the page's sections", 4, 6, 1, 1, {16, 16},
         {selectionOf(0), sectionsCommand(laidOut, {{0, pageOffset(bytes, 1)},
                                                    {pageOffset(bytes, 4), pageOffset(bytes, 5)},
                                                    {pageOffset(bytes, 0), size}}),
          selectionOf(3), run},
         kSuccess},
        {"no page from the page range", 3, 5, 1, 1, {18, 16}, {rangeSelectionOf(2), run, selectionOf(2), run},
         kSuccess},
        {"the kernel stops the selective run", 3, 5, 0, kErrorKernelStop, {18}, {rangeSelectionOf(2), run},
         kErrorKernelStop},
        {"one page", 1, 1, 0, 1, {16}, {kEndAfterFirstPage, run}, kSuccess},
        {"a page number below the pages", 0, 6, 0, 1, {16}, {selectionOf(-1), run}, kSuccess},
    };
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->runCalls = fake->fileRuns = fake->initCalls = 0;
        fake->firstPagedRun = c.firstPagedRun;
        onFreshThread([&] {
            BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
            if (c.kernelAnswer == kErrorKernelStop)
                bitmap->delivery.stopAtCall = 1;
            EXPECT_EQ(load(laidOut, pageInfo(222, 100, 50, 24, c.page, c.pageCount), bitmap.get()), c.result);
            EXPECT_EQ(bitmap->deliveryLog.calls, c.kernelAnswer == 1 ? 50 : 1) << "one page, delivered once";
        });
        ASSERT_EQ(fake->initCalls, int32_t(c.argumentCounts.size()));
        for (size_t i = 0; i < c.argumentCounts.size(); ++i)
            EXPECT_EQ(fake->initArgumentCounts[i], c.argumentCounts[i]) << "instance " << i;
        // The page range follows the platform's elements; the vector of a
        // run again is the one-run vector.
        if (c.argumentCounts.size() == 1 && c.argumentCounts[0] == 18) {
            EXPECT_EQ(std::string(fake->arguments[16]), "-dFirstPage=" + std::to_string(c.page));
            EXPECT_EQ(std::string(fake->arguments[17]), "-dLastPage=" + std::to_string(c.page));
        }
        ASSERT_EQ(fake->runCalls, int32_t(c.texts.size()));
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(std::string(fake->runTexts[i]), c.texts[i]) << "text " << i;
    }
    fake->firstPagedRun = 0;
}

TEST(InterpreterBinding, CommandTextEscapesTheName)
{
    FakeInterpreter fake("full");
    ASSERT_TRUE(fake.ready());
    TempDir work;
    const std::string bytes = readFile(testDataFile("dsc/groff-man-gzip.ps"));
    std::string path = work.write("a (b)\\c\x01.ps", bytes);
    const std::string escaped = "(" + work.path() + "/a \\(b\\)\\\\c\\001.ps)";
    onFreshThread([&] {
        BitmapHolder bitmap(vnk::createBitmap(100, 50, 24, vnk::kRowOrderBottomUp, 72, 72));
        EXPECT_EQ(load(path, pageInfo(222, 100, 50, 24), bitmap.get()), kSuccess);
        EXPECT_EQ(std::string(fake->runTexts[1]), escaped + " run\n");
        EXPECT_EQ(load(path, pageInfo(222, 100, 50, 24, 6, 6), bitmap.get()), kSuccess);
        const std::string opening = "1 dict begin /input " + escaped + " (r) file def\n{ //input 0 ";
        EXPECT_EQ(std::string(fake->runTexts[3]).substr(0, opening.size()), opening);
    });
}

}  // namespace
}  // namespace vn::test
