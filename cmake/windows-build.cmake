# The 32-bit Windows build: vnpdf.dll (the filter), VNKERNEL.DLL (the
# replacement kernel), VNFAX.DLL and VNCMP.DLL (the codec libraries),
# vnpdf.exe (the tool), the fake interpreter VNPSI32.DLL and the test
# programs, all in the build folder's top, where each finds the others.
#
# Every library is linked statically with the C++ and gcc runtimes,
# winpthread and its dependencies, so that a DLL imports only libraries that
# Windows itself ships.

set(VNPDF_WINDOWS_DEPS "$ENV{VNPDF_WINDOWS_DEPS}" CACHE PATH "prefix of the cross-built dependencies (scripts/windows-deps.sh)")
if(NOT VNPDF_WINDOWS_DEPS OR NOT EXISTS ${VNPDF_WINDOWS_DEPS}/lib/libpng.a)
  message(FATAL_ERROR "VNPDF_WINDOWS_DEPS must name the prefix scripts/windows-deps.sh made")
endif()
set(VN_MINGW_ROOT /usr/${VNPDF_MINGW_TRIPLE})

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")

# Windows XP's API level is too old for the system calls used (condition
# variables, one-time initialisation, BCryptGenRandom): Vista and later.
add_compile_definitions(_WIN32_WINNT=0x0600 WINVER=0x0600 WIN32_LEAN_AND_MEAN NOMINMAX
                        __USE_MINGW_ANSI_STDIO=0)
# The exports are named in .def files; visibility attributes mean nothing
# to the PE format.
add_compile_options(-Wno-attributes)
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-undefined)

# Static dependencies: zlib and libgcrypt from their mingw packages, the
# others from the prefix.
function(vn_static_library name path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${name}: ${path} is missing")
  endif()
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${path})
endfunction()
vn_static_library(vn_zlib ${VN_MINGW_ROOT}/lib/libz.a)
vn_static_library(vn_gpg_error ${VN_MINGW_ROOT}/lib/libgpg-error.a)
vn_static_library(vn_gcrypt ${VN_MINGW_ROOT}/lib/libgcrypt.a)
set_target_properties(vn_gcrypt PROPERTIES INTERFACE_LINK_LIBRARIES "vn_gpg_error;ws2_32")
vn_static_library(vn_png ${VNPDF_WINDOWS_DEPS}/lib/libpng16.a)
set_target_properties(vn_png PROPERTIES INTERFACE_LINK_LIBRARIES vn_zlib
                      INTERFACE_INCLUDE_DIRECTORIES ${VNPDF_WINDOWS_DEPS}/include)
vn_static_library(vn_jpeg ${VNPDF_WINDOWS_DEPS}/lib/libjpeg.a)
set_target_properties(vn_jpeg PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VNPDF_WINDOWS_DEPS}/include)
vn_static_library(vn_tiff ${VNPDF_WINDOWS_DEPS}/lib/libtiff.a)
set_target_properties(vn_tiff PROPERTIES INTERFACE_LINK_LIBRARIES vn_zlib
                      INTERFACE_INCLUDE_DIRECTORIES ${VNPDF_WINDOWS_DEPS}/include)
vn_static_library(vn_idn ${VNPDF_WINDOWS_DEPS}/lib/libidn.a)
set_target_properties(vn_idn PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VNPDF_WINDOWS_DEPS}/include)

# --- The codec coders, shared by the kernel and the codec libraries.
add_library(vncoders STATIC ${CMAKE_SOURCE_DIR}/codecs/coders/byte_buffer.cpp
            ${CMAKE_SOURCE_DIR}/codecs/coders/jpeg_coder.cpp ${CMAKE_SOURCE_DIR}/codecs/coders/tiff_coder.cpp)
target_include_directories(vncoders PUBLIC ${CMAKE_SOURCE_DIR}/codecs)
target_link_libraries(vncoders PUBLIC vn_tiff vn_jpeg)

# --- VNKERNEL.DLL: the services at their ordinals (kernel/VNKERNEL.def), the
# host API by name. Sources with a Windows form in kernel/win32/ replace
# the file of the same name.
file(GLOB VNKERNEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kernel/*.cpp)
file(GLOB VNKERNEL_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kernel/win32/*.cpp)
# The coders, a library of their own on Linux, are part of the kernel here.
file(GLOB VNKERNEL_CODER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/kernel/coder_library/*.cpp)
list(APPEND VNKERNEL_SOURCES ${VNKERNEL_CODER_SOURCES})
foreach(replacement ${VNKERNEL_WIN32_SOURCES})
  get_filename_component(leaf ${replacement} NAME)
  list(REMOVE_ITEM VNKERNEL_SOURCES ${CMAKE_SOURCE_DIR}/kernel/${leaf})
endforeach()
add_library(vnkernel_objects OBJECT ${VNKERNEL_SOURCES} ${VNKERNEL_WIN32_SOURCES})
target_include_directories(vnkernel_objects PUBLIC ${CMAKE_SOURCE_DIR}/kernel)
target_include_directories(vnkernel_objects PRIVATE ${CMAKE_SOURCE_DIR}/codecs)
target_link_libraries(vnkernel_objects PRIVATE vn_png vncoders)
# The export list: the services at their ordinals (kernel/VNKERNEL.def),
# everything else the kernel's own objects define by name, for the host
# programs. The static libraries' symbols stay inside.
set(VN_KERNEL_DEF ${CMAKE_BINARY_DIR}/VNKERNEL.def)
add_custom_command(OUTPUT ${VN_KERNEL_DEF}
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/kernel-exports.sh ${CMAKE_NM} ${CMAKE_SOURCE_DIR}/kernel/VNKERNEL.def
          ${VN_KERNEL_DEF} $<TARGET_OBJECTS:vnkernel_objects>
  DEPENDS vnkernel_objects $<TARGET_OBJECTS:vnkernel_objects> ${CMAKE_SOURCE_DIR}/kernel/VNKERNEL.def
          ${CMAKE_SOURCE_DIR}/cmake/kernel-exports.sh
  COMMAND_EXPAND_LISTS
  COMMENT "Export list of VNKERNEL.DLL")
add_custom_target(vnkernel_def DEPENDS ${VN_KERNEL_DEF})
add_library(vnkernel SHARED $<TARGET_OBJECTS:vnkernel_objects>)
add_dependencies(vnkernel vnkernel_def)
set_target_properties(vnkernel PROPERTIES OUTPUT_NAME VNKERNEL SUFFIX .DLL LINK_DEPENDS ${VN_KERNEL_DEF})
target_include_directories(vnkernel PUBLIC ${CMAKE_SOURCE_DIR}/kernel)
target_link_libraries(vnkernel PRIVATE vn_png vncoders gdi32)
target_link_options(vnkernel PRIVATE ${VN_KERNEL_DEF})
add_library(vnkernel_host ALIAS vnkernel)

# --- vnpdf.dll. The filter's objects, with the Windows platform layer and
# libgcrypt's AES and SHA-2 in place of their POSIX and libcrypto forms.
file(GLOB_RECURSE VNPDF_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER VNPDF_SOURCES EXCLUDE REGEX "/src/platform/(system_services|file_reader)\\.cpp$")
list(FILTER VNPDF_SOURCES EXCLUDE REGEX "/src/crypto/aes\\.cpp$")
list(FILTER VNPDF_SOURCES EXCLUDE REGEX "/src/filter/dll_main\\.cpp$")
list(FILTER VNPDF_SOURCES EXCLUDE REGEX "/src/platform/win32/runtime_tls_index\\.cpp$")
add_library(vnpdf_objects OBJECT ${VNPDF_SOURCES})
# One set of objects here: the layers of src/ are kept apart by the Linux
# build, which links each on its own.
target_include_directories(vnpdf_objects PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(vnpdf_objects PRIVATE ${VNPDF_WINDOWS_DEPS}/include ${VN_MINGW_ROOT}/include)
# SASLprep's library is linked in, not loaded by name.
target_compile_definitions(vnpdf_objects PRIVATE VN_STRINGPREP_LINKED)

# The filter's import library of VNKERNEL.DLL: the fourteen services by
# ordinal only.
set(VN_KERNEL_IMPORTS ${CMAKE_BINARY_DIR}/lib/vnkernel_ordinals.a)
add_custom_command(OUTPUT ${VN_KERNEL_IMPORTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/src/filter/vnkernel_imports.def
          --dllname VNKERNEL.DLL --output-lib ${VN_KERNEL_IMPORTS}
  DEPENDS ${CMAKE_SOURCE_DIR}/src/filter/vnkernel_imports.def
  COMMENT "Import library of VNKERNEL.DLL by ordinal")
add_custom_target(vnkernel_ordinals DEPENDS ${VN_KERNEL_IMPORTS})

set(VN_FILTER_SYSTEM_LIBRARIES bcrypt gdi32 user32)
# The library's entry point: the loader calls DllMain for process and
# thread attach and detach.
add_library(vnpdf_entry OBJECT ${CMAKE_SOURCE_DIR}/src/filter/dll_main.cpp)
target_include_directories(vnpdf_entry PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(vnpdf_entry PRIVATE VN_LOADER_CALLS_DLLMAIN)
add_library(vnpdf SHARED $<TARGET_OBJECTS:vnpdf_objects> $<TARGET_OBJECTS:vnpdf_entry>
            ${CMAKE_SOURCE_DIR}/src/filter/vnpdf.def)
add_dependencies(vnpdf vnkernel_ordinals vnkernel)
target_link_libraries(vnpdf PRIVATE ${VN_KERNEL_IMPORTS} vn_gcrypt vn_idn ${VN_FILTER_SYSTEM_LIBRARIES})
set_target_properties(vnpdf PROPERTIES OUTPUT_NAME vnpdf SUFFIX .dll)

# The same objects for the test programs, linked in directly; they reach the
# kernel through its import library by name.
add_library(vnpdf_core STATIC $<TARGET_OBJECTS:vnpdf_objects> ${CMAKE_SOURCE_DIR}/src/filter/dll_main.cpp)
target_link_libraries(vnpdf_core PUBLIC vnkernel vn_gcrypt vn_idn ${VN_FILTER_SYSTEM_LIBRARIES})
target_include_directories(vnpdf_core PUBLIC ${CMAKE_SOURCE_DIR}/src)

# --- VNFAX.DLL and VNCMP.DLL.
add_library(vnfax SHARED ${CMAKE_SOURCE_DIR}/codecs/fax/save_raw_fax.cpp ${CMAKE_SOURCE_DIR}/codecs/fax/VNFAX.def)
target_link_libraries(vnfax PRIVATE vncoders vnkernel)
set_target_properties(vnfax PROPERTIES OUTPUT_NAME VNFAX SUFFIX .DLL)
add_library(vncmp SHARED ${CMAKE_SOURCE_DIR}/codecs/cmp/save_buffer.cpp ${CMAKE_SOURCE_DIR}/codecs/cmp/VNCMP.def)
target_link_libraries(vncmp PRIVATE vncoders)
set_target_properties(vncmp PROPERTIES OUTPUT_NAME VNCMP SUFFIX .DLL)

# --- vnpdf.exe. Sources with a Windows form in tools/vnpdf/win32/ (the
# password files, the safe saves, the page loop, the temporary folder, the
# identity of files) replace their POSIX forms by file name.
file(GLOB VNPDF_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/vnpdf/*.cpp)
file(GLOB VNPDF_TOOL_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/vnpdf/win32/*.cpp)
foreach(replacement ${VNPDF_TOOL_WIN32_SOURCES})
  get_filename_component(leaf ${replacement} NAME)
  list(REMOVE_ITEM VNPDF_TOOL_SOURCES ${CMAKE_SOURCE_DIR}/tools/vnpdf/${leaf})
endforeach()
add_executable(vnpdf_tool ${VNPDF_TOOL_SOURCES} ${VNPDF_TOOL_WIN32_SOURCES})
set_target_properties(vnpdf_tool PROPERTIES OUTPUT_NAME vnpdf)
target_include_directories(vnpdf_tool PRIVATE ${CMAKE_SOURCE_DIR}/tools/vnpdf)
target_link_libraries(vnpdf_tool PRIVATE vnkernel bcrypt)
# The filter beside the tool.
target_compile_definitions(vnpdf_tool PRIVATE VN_DEFAULT_FILTER="vnpdf.dll" _FILE_OFFSET_BITS=64)
add_dependencies(vnpdf_tool vnpdf vnfax vncmp)

# --- The interpreter library (scripts/windows-gs.sh), when one was built:
# VNPSI32.DLL in a folder of its own, which the render tests put on the
# library path, so that the other tests keep the fake interpreters.
set(VNPDF_WINDOWS_INTERPRETER "" CACHE FILEPATH "VNPSI32.DLL made by scripts/windows-gs.sh")
if(VNPDF_WINDOWS_INTERPRETER)
  if(NOT EXISTS ${VNPDF_WINDOWS_INTERPRETER})
    message(FATAL_ERROR "VNPDF_WINDOWS_INTERPRETER: ${VNPDF_WINDOWS_INTERPRETER} is missing")
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/interpreter/VNPSI32.DLL
    COMMAND ${CMAKE_COMMAND} -E copy ${VNPDF_WINDOWS_INTERPRETER} ${CMAKE_BINARY_DIR}/interpreter/VNPSI32.DLL
    DEPENDS ${VNPDF_WINDOWS_INTERPRETER}
    COMMENT "The interpreter library VNPSI32.DLL")
  add_custom_target(vnpsi32 ALL DEPENDS ${CMAKE_BINARY_DIR}/interpreter/VNPSI32.DLL)
endif()

# fltLoad of one page timed on its own, beside the Linux build's.
add_executable(text_page_load ${CMAKE_SOURCE_DIR}/bench/text_page_load.cpp)
target_link_libraries(text_page_load PRIVATE vnkernel)
target_compile_definitions(text_page_load PRIVATE VN_FILTER_LIBRARY="vnpdf.dll")
add_dependencies(text_page_load vnpdf vnfax vncmp)

enable_testing()
include(${CMAKE_SOURCE_DIR}/tests/windows-tests.cmake)
# Each DLL gives back at its free the thread-local index its static threads
# runtime takes at load (src/platform/win32/runtime_tls_index.cpp).
foreach(dll vnkernel vnpdf vnfax vncmp)
  target_sources(${dll} PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/win32/runtime_tls_index.cpp)
endforeach()

include(${CMAKE_SOURCE_DIR}/bench/cross/windows.cmake)
