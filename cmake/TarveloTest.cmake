# tarvelo_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable per unit; it runs offscreen with its own temp folders.
function(tarvelo_add_test name)
    if(NOT TARVELO_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE project_options Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # No test may reach the machine's own serial ports or desktop autostart: every COM port names
    # a device that does not exist (tests that need a display bring a pseudo-terminal), and the
    # desktop configuration lies in the build tree.
    set(no_serial "")
    foreach(com RANGE 1 9)
        list(APPEND no_serial "TARVELO_COM${com}=${CMAKE_BINARY_DIR}/test-no-serial/COM${com}")
    endforeach()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;TARVELO_LOOPBACK_ONLY=1;TARVELO_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;${no_serial}")
endfunction()
