# Our case folding and collation are installed with this build's sqlite3_create_function on the
# handle that Qt's SQLite driver gives out. That is sound only when the driver uses the very same
# library, the system's libsqlite3; a driver with its own copy of SQLite would be handed
# structures of another build. So the configuration fails unless the driver links it.

# Debian's Qt does not load the plugin targets with the Sql module; ask for the one we need.
if(NOT TARGET Qt6::QSQLiteDriverPlugin)
    find_package(Qt6QSQLiteDriverPlugin QUIET CONFIG HINTS "${Qt6Sql_DIR}")
endif()
if(TARGET Qt6::QSQLiteDriverPlugin)
    get_target_property(kundora_qsqlite Qt6::QSQLiteDriverPlugin LOCATION)
else()
    set(kundora_qsqlite "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/sqldrivers/libqsqlite.so")
endif()
if(NOT EXISTS "${kundora_qsqlite}")
    message(FATAL_ERROR "Qt's SQLite driver (QSQLITE) is not installed: apt-get install libqt6sql6-sqlite")
endif()
find_program(KUNDORA_READELF NAMES readelf ${CMAKE_READELF})
if(NOT KUNDORA_READELF)
    message(FATAL_ERROR "readelf (binutils) is needed to check which SQLite library Qt's driver uses")
endif()

function(kundora_elf_entries file kind out)
    execute_process(COMMAND ${KUNDORA_READELF} -d "${file}"
        OUTPUT_VARIABLE dynamic RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot read the dynamic section of ${file}")
    endif()
    string(REGEX MATCHALL "\\(${kind}\\)[^\n]*\\[[^]\n]*\\]" lines "${dynamic}")
    set(names "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*\\[([^]]*)\\].*" "\\1" name "${line}")
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

get_filename_component(kundora_sqlite_real "${SQLite3_LIBRARY}" REALPATH)
kundora_elf_entries("${kundora_sqlite_real}" SONAME kundora_sqlite_soname)
kundora_elf_entries("${kundora_qsqlite}" NEEDED kundora_qsqlite_needed)
if(NOT kundora_sqlite_soname OR NOT kundora_sqlite_soname IN_LIST kundora_qsqlite_needed)
    message(FATAL_ERROR
        "Qt's SQLite driver ${kundora_qsqlite} does not link the system SQLite library "
        "(${kundora_sqlite_real}, ${kundora_sqlite_soname}); it links: ${kundora_qsqlite_needed}. "
        "Kundora installs its functions through the driver's handle and needs both to be one "
        "library: use a Qt built with -system-sqlite (Debian's libqt6sql6-sqlite is).")
endif()

# A driver with SQLite compiled in exports its own sqlite3_ symbols even when it also links
# the library.
execute_process(COMMAND ${KUNDORA_READELF} --dyn-syms -W "${kundora_qsqlite}"
    OUTPUT_VARIABLE kundora_qsqlite_symbols ERROR_QUIET)
string(REGEX MATCH "[0-9]+ FUNC +GLOBAL +DEFAULT +[0-9]+ sqlite3_[a-z_0-9]+" kundora_own_sqlite "${kundora_qsqlite_symbols}")
if(kundora_own_sqlite)
    message(FATAL_ERROR "Qt's SQLite driver ${kundora_qsqlite} carries its own copy of SQLite (${kundora_own_sqlite}); Kundora needs one that uses the system libsqlite3.")
endif()
message(STATUS "Qt's SQLite driver uses the system SQLite library (${kundora_sqlite_soname})")
