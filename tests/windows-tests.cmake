# The test programs of the Windows build, run under wine (scripts/test-windows.sh).
# Each subject folder gives one program, as on Linux, from the sources that
# do not need what only the POSIX build has (listed below with the reason);
# the cases that need a peer program or the real interpreter are left out
# by the filters of tests/windows-filters.txt.

# GoogleTest from the distribution's source, built for mingw.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)

set(VN_WINDOWS_TEST_DATA "Z:${CMAKE_SOURCE_DIR}/tests/data")
set(VN_TEST_DEFINITIONS
  VN_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
  VN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  VN_FILTER_LIBRARY="vnpdf.dll"
  VN_FAKE_INTERPRETER_DIR="${CMAKE_BINARY_DIR}/fake-interpreter")

# Sources that use what only the POSIX build has: fork and wait, dlopen,
# resource limits, descriptors of folders, memory maps.
set(VN_POSIX_ONLY_TESTS
  filter/threads_test.cpp              # memory maps
  filter/live_heap.cpp                 # the C library's own allocator entries
  platform/named_file_test.cpp         # groups, resource limits, fork
  stream/file_window_test.cpp          # files beyond 4 GiB through pwrite64
  tool/interrupted_updates_test.cpp    # fork and kill
  tool/temp_folder_test.cpp            # signals
  tool/vnpdf_tool_test.cpp             # the shell and POSIX names of the peers
  kernel/request_records_test.cpp      # descriptor flags
  writer/picture_size_test.cpp         # files with holes through pread and pwrite
  tool/page_processes_test.cpp         # fork, signals and a library path
  tool/password_file_test.cpp          # FIFOs
  tool/save_safety_test.cpp            # signals and file modes
  tool/encrypted_files_test.cpp        # the tool
  tool/delete_command_test.cpp         # the tool
  tool/tool_messages_test.cpp          # the tool
  tool/repair_command_test.cpp         # the tool
  tool/owner_password_tool_test.cpp    # the tool
  layering/upward_probe.cpp            # the Linux build's layers
  support/display_pages.cpp            # dlopen of the system's interpreter
  render/postscript_pages_test.cpp     # the system's interpreter through dlopen
  render/fonts_test.cpp                # likewise
  alloc/allocation_sweep.cpp           # fork, wait and backtraces
  alloc/sweep_scenarios_test.cpp       # the sweep above
  alloc/tool_sweep_test.cpp            # likewise, and the tool
)
list(TRANSFORM VN_POSIX_ONLY_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

# The POSIX calls of the helpers, in the Windows runtime's terms.
set(VN_WINDOWS_COMPAT ${CMAKE_CURRENT_LIST_DIR}/windows/compat)

file(GLOB VN_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
list(REMOVE_ITEM VN_SUPPORT_SOURCES ${VN_POSIX_ONLY_TESTS})
add_library(vn_test_support STATIC ${VN_SUPPORT_SOURCES})
target_link_libraries(vn_test_support PUBLIC vnpdf_core vnkernel_host gtest vn_png vn_zlib vn_jpeg)
target_compile_definitions(vn_test_support PUBLIC ${VN_TEST_DEFINITIONS})
target_include_directories(vn_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/kernel
                           ${VNPDF_WINDOWS_DEPS}/include ${VN_WINDOWS_COMPAT})
target_compile_options(vn_test_support PUBLIC -include ${VN_WINDOWS_COMPAT}/posix_compat.h)
target_link_libraries(vn_test_support PUBLIC bcrypt)

# The fake interpreter, as VNPSI32.DLL in a folder of its own for each
# variant: the thirteen entry points, and all but gsapi_run_file.
file(COPY /usr/include/ghostscript/gdevdsp.h DESTINATION ${CMAKE_BINARY_DIR}/include/ghostscript)
foreach(variant full without-run-file)
  set(fake fake_interpreter_${variant})
  if(variant STREQUAL "full")
    set(def ${CMAKE_CURRENT_LIST_DIR}/fakes/VNPSI32.def)
  else()
    set(def ${CMAKE_CURRENT_LIST_DIR}/fakes/VNPSI32-without-run-file.def)
  endif()
  add_library(${fake} SHARED ${CMAKE_CURRENT_LIST_DIR}/fakes/fake_interpreter.cpp ${def})
  target_include_directories(${fake} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/include)
  set_target_properties(${fake} PROPERTIES OUTPUT_NAME VNPSI32 SUFFIX .DLL
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-interpreter/${variant})
  if(variant STREQUAL "without-run-file")
    target_compile_definitions(${fake} PRIVATE VN_FAKE_WITHOUT_RUN_FILE)
  endif()
endforeach()

file(GLOB VN_TEST_SUBJECTS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/*)
set(VN_WINDOWS_TEST_PROGRAMS "")
foreach(subject ${VN_TEST_SUBJECTS})
  if(NOT IS_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/${subject} OR subject STREQUAL "data"
     OR subject STREQUAL "support" OR subject STREQUAL "fuzz" OR subject STREQUAL "fakes")
    continue()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${subject}/*.cpp)
  list(REMOVE_ITEM sources ${VN_POSIX_ONLY_TESTS})
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${subject} ${sources})
  target_link_libraries(test_${subject} PRIVATE vn_test_support gtest_main)
  add_dependencies(test_${subject} vnpdf vnpdf_tool vnfax vncmp fake_interpreter_full fake_interpreter_without-run-file)
  list(APPEND VN_WINDOWS_TEST_PROGRAMS test_${subject})
endforeach()
add_custom_target(windows_tests ALL DEPENDS ${VN_WINDOWS_TEST_PROGRAMS})
