cmake_minimum_required(VERSION 3.25)
# Fails when a file of src/ or tools/ includes a project header from a floor it may not use.
# Floors, lowest first: protocol; files; ports; line; panel; the handlers (port_settings, requests,
# responses, device_config) with the diagnostics and commissioning beside them; the window. The
# tools stand on protocol, files, ports and line only. The language stands beside the protocol, on
# nothing of the project's, and every floor and tool above the protocol may use it.
set(allowed_language language)
set(allowed_protocol protocol)
set(allowed_files protocol files)
set(allowed_ports protocol files ports language)
set(allowed_line protocol files ports line language)
set(allowed_panel protocol files ports line panel language)
set(allowed_port_settings protocol files ports line panel port_settings language)
set(allowed_requests protocol files ports line panel requests language)
set(allowed_responses protocol files ports line panel requests responses language)
set(allowed_device_config protocol files ports line panel requests device_config language)
set(allowed_diagnostics protocol files ports line panel diagnostics language)
set(allowed_commissioning protocol files ports line commissioning language)
set(allowed_window protocol files ports line panel port_settings requests responses device_config
    diagnostics commissioning window language)
set(allowed_tools protocol files ports line language)

set(floors language protocol files ports line panel port_settings requests responses device_config
    diagnostics commissioning window)
set(failures "")

function(check_file file folder)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
        if(NOT target IN_LIST floors)
            continue()
        endif()
        if(NOT target IN_LIST allowed_${folder})
            set(failures "${failures}\n  ${file}: ${line}" PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

foreach(folder IN LISTS floors)
    file(GLOB_RECURSE files ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cpp)
    foreach(f IN LISTS files)
        check_file(${f} ${folder})
    endforeach()
endforeach()
file(GLOB_RECURSE tool_files ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
foreach(f IN LISTS tool_files)
    check_file(${f} tools)
endforeach()

if(failures)
    message(FATAL_ERROR "includes that reach a higher floor:${failures}")
endif()
message(STATUS "every include stays on its floor or below")
