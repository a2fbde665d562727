cmake_minimum_required(VERSION 3.25)
# Fails when a file of src/ or tools/ includes a project header from a floor it may not use.
# Floors, lowest first: protocol; link; panel; the handlers (port_settings, requests, responses,
# device_config) with the diagnostics and commissioning beside them; the window. The tools stand
# on protocol and link only.
set(allowed_protocol protocol)
set(allowed_link protocol link)
set(allowed_panel protocol link panel)
set(allowed_port_settings protocol link panel port_settings)
set(allowed_requests protocol link panel requests)
set(allowed_responses protocol link panel requests responses)
set(allowed_device_config protocol link panel requests device_config)
set(allowed_diagnostics protocol link panel diagnostics)
set(allowed_commissioning protocol link commissioning)
set(allowed_window protocol link panel port_settings requests responses device_config diagnostics
    commissioning window)
set(allowed_tools protocol link)

set(floors protocol link panel port_settings requests responses device_config diagnostics
    commissioning window)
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
