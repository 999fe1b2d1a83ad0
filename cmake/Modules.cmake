# One static library per source folder, from every source in it, so a file added to a folder is built
# without touching CMake and a new folder needs one line.

# memvela_module(<folder under src> [LIBS <public links...>] [PRIVATE <private links...>] [PCH core|gui])
# The target is memvela_<last part of the folder>: src/ui/editor gives memvela_editor.
function(memvela_module folder)
    cmake_parse_arguments(M "" "PCH" "LIBS;PRIVATE" ${ARGN})
    get_filename_component(name ${folder} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    # An empty list would drop the module and, with it, the tests that link it: a moved or renamed folder
    # must fail here, not pass with fewer tests.
    if(NOT sources)
        message(FATAL_ERROR "src/${folder}: no source files found for memvela_${name}")
    endif()
    add_library(memvela_${name} STATIC ${sources} ${headers})
    target_include_directories(memvela_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(memvela_${name} PUBLIC ${M_LIBS} PRIVATE ${M_PRIVATE})
    memvela_automoc_where_needed(memvela_${name} ${sources} ${headers})
    if(M_PCH)
        memvela_use_pch(memvela_${name} ${M_PCH})
    endif()
    set_property(GLOBAL APPEND PROPERTY MEMVELA_MODULES memvela_${name})
    set_property(GLOBAL APPEND PROPERTY MEMVELA_MODULE_FOLDERS ${folder})
endfunction()

# memvela_late_module(<name> <source in src/modules> LIBS <links...>)
# A module loaded at run time (system/LateModule): a shared library memvela-<name> with the one exported
# entry point of <source>. What it links statically stays inside it (hidden, not exported), so its
# copies of the floors never meet the program's.
function(memvela_late_module name source)
    cmake_parse_arguments(M "" "" "LIBS" ${ARGN})
    set(target memvela_${name}_module)
    add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/src/modules/${source})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PRIVATE ${M_LIBS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME memvela-${name} PREFIX "${MEMVELA_MODULE_PREFIX}"
        NO_SONAME ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    if(NOT WIN32 AND NOT APPLE)
        target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
        # clang leaves a shared library's sanitizer calls to the runtime in the program that loads it.
        if(NOT MEMVELA_SANITIZE AND NOT MEMVELA_FUZZ)
            target_link_options(${target} PRIVATE LINKER:--no-undefined)
        endif()
    endif()
    memvela_automoc_where_needed(${target} ${CMAKE_SOURCE_DIR}/src/modules/${source})
    set_property(GLOBAL APPEND PROPERTY MEMVELA_LATE_MODULES ${target})
    set_property(GLOBAL APPEND PROPERTY MEMVELA_MODULE_FOLDERS modules)
endfunction()

# moc only for a target whose files declare a meta-object: elsewhere AUTOMOC costs a scan and an empty
# unit compiled with the precompiled headers, per target and tree. The files of a target without one are
# watched by the configure, so that a first Q_OBJECT added to them turns moc on at the next build.
function(memvela_automoc_where_needed target)
    set(moc OFF)
    foreach(file ${ARGN})
        get_filename_component(file ${file} ABSOLUTE)
        file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA" LIMIT_COUNT 1)
        if(hits)
            set(moc ON)
            break()
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC ${moc})
    if(NOT moc)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
    endif()
endfunction()

# A source folder that is no module would be built by nobody and tested by nobody: that stops the
# configure too.
function(memvela_check_modules)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.cpp)
    get_property(folders GLOBAL PROPERTY MEMVELA_MODULE_FOLDERS)
    foreach(source ${sources})
        get_filename_component(folder ${source} DIRECTORY)
        if(folder AND NOT folder IN_LIST folders)
            message(FATAL_ERROR "src/${folder} is no module: add memvela_module(${folder} ...) to CMakeLists.txt")
        endif()
    endforeach()
endfunction()

# Precompiled Qt (and, for tests, GoogleTest) headers. Each kind is compiled once by the first target
# that asks for it and reused by the others, which share its flags.
set(MEMVELA_PCH_core
    <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QObject> <QSettings> <QString> <QStringList>
    <QVariant> <chrono> <functional> <memory> <optional> <string> <vector>)
set(MEMVELA_PCH_gui ${MEMVELA_PCH_core}
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QKeyEvent> <QLabel> <QLineEdit> <QMessageBox>
    <QMouseEvent> <QPainter> <QPushButton> <QTimer> <QTreeWidget> <QWidget>)
set(MEMVELA_PCH_coretest ${MEMVELA_PCH_core} <gmock/gmock.h> <gtest/gtest.h>)
# Not QTest: its headers read QT_TESTCASE_BUILDDIR, which differs from one test folder to the next.
set(MEMVELA_PCH_guitest ${MEMVELA_PCH_gui} <gmock/gmock.h> <gtest/gtest.h>)

function(memvela_use_pch target kind)
    if(NOT MEMVELA_PCH)
        return()
    endif()
    get_property(donor GLOBAL PROPERTY MEMVELA_PCH_DONOR_${kind})
    if(donor)
        target_precompile_headers(${target} REUSE_FROM ${donor})
    else()
        target_precompile_headers(${target} PRIVATE ${MEMVELA_PCH_${kind}})
        set_property(GLOBAL PROPERTY MEMVELA_PCH_DONOR_${kind} ${target})
    endif()
endfunction()
