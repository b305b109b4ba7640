# Shared compile settings and small helpers for the project's targets.

# Precompiled headers and split debug information save CPU on a cold build but change every
# compile command, so a cache filled without them starts over; both are off unless asked for.
option(QV_PCH "Precompile the standard, Qt and GoogleTest headers once per kind of target" OFF)
option(QV_FAST_LINK "Link with lld" ON)
option(QV_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" OFF)

find_program(QV_CCACHE ccache)
if(QV_CCACHE AND QV_PCH)
    # A precompiled header changes nothing the cache keys on that matters (its defines and time
    # macros), and is always newer than the sources compiled with it.
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${QV_CCACHE})
elseif(QV_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE
    -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(qv_options INTERFACE
    QT_NO_CAST_TO_ASCII QT_RESTRICTED_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING)
if(QV_WERROR)
    target_compile_options(qv_options INTERFACE -Werror)
endif()
if(QV_SANITIZE)
    target_compile_options(qv_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(qv_options INTERFACE -fsanitize=address,undefined)
endif()
if(QV_PCH AND QV_CCACHE)
    # The cache sees the precompiled header only where the preprocessed text names it.
    target_compile_options(qv_options INTERFACE -fpch-preprocess)
endif()

# lld links the test programs several times faster than the default linker. Split debug
# information leaves the linker far less to copy; the sanitizer build keeps it whole so that its
# reports name files and lines without the .dwo files.
find_program(QV_LLD ld.lld)
if(QV_FAST_LINK AND QV_LLD)
    add_link_options(-fuse-ld=lld)
endif()
if(QV_SPLIT_DWARF AND NOT QV_SANITIZE)
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
endif()

# Holders of the precompiled headers. A target reuses the one whose compile options it shares:
# plain C++ libraries, libraries on Qt Core, libraries with widgets, and the test programs.
if(QV_PCH)
    set(qv_pch_dir ${PROJECT_SOURCE_DIR}/cmake/pch)
    add_library(qv_pch_std STATIC ${qv_pch_dir}/donor.cpp)
    target_link_libraries(qv_pch_std PRIVATE qv_options)
    target_precompile_headers(qv_pch_std PRIVATE ${qv_pch_dir}/std.h)

    add_library(qv_pch_core STATIC ${qv_pch_dir}/donor.cpp)
    target_link_libraries(qv_pch_core PRIVATE qv_options Qt6::Core)
    target_precompile_headers(qv_pch_core PRIVATE ${qv_pch_dir}/qt_core.h)

    add_library(qv_pch_widgets STATIC ${qv_pch_dir}/donor.cpp)
    target_link_libraries(qv_pch_widgets PRIVATE qv_options Qt6::Widgets)
    target_precompile_headers(qv_pch_widgets PRIVATE ${qv_pch_dir}/qt_widgets.h)

    # An executable, so that it is compiled position-independent the way test programs are.
    add_executable(qv_pch_tests ${qv_pch_dir}/donor_main.cpp)
    target_link_libraries(qv_pch_tests PRIVATE qv_options Qt6::Widgets GTest::gtest)
    target_precompile_headers(qv_pch_tests PRIVATE ${qv_pch_dir}/tests.h)
endif()

# qv_reuse_pch(target kind): target compiles with the precompiled header of its kind (std, core,
# widgets or tests).
function(qv_reuse_pch target kind)
    if(QV_PCH)
        target_precompile_headers(${target} REUSE_FROM qv_pch_${kind})
    endif()
endfunction()

# qv_library(name SOURCES ... LIBS ... [PCH kind] [MOC]): one static library per source folder.
# MOC where its headers declare Q_OBJECT classes.
function(qv_library name)
    cmake_parse_arguments(ARG "MOC" "PCH" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC qv_options ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES AUTOMOC ${ARG_MOC})
    if(ARG_PCH)
        qv_reuse_pch(${name} ${ARG_PCH})
    endif()
endfunction()

# qv_test(name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest program, run by CTest
# offscreen. Tests that start a QApplication link qv_test_support, whose main() makes it; they
# reuse the tests' precompiled header.
function(qv_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE qv_options ${ARG_LIBS} GTest::gtest GTest::gmock)
    if("qv_test_support" IN_LIST ARG_LIBS)
        qv_reuse_pch(${name} tests)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
