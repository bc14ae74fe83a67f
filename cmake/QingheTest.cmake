# qinghe_add_test(<name> [DISPLAY] SOURCES <files...> LIBS <targets...>)
# One test executable per unit, run by CTest with the offscreen platform. Each executable
# sits in a folder of its own, so the config.ini beside it is its own too. DISPLAY runs it
# on X under a virtual display of its own instead, for what offscreen cannot do (drags).
function(qinghe_add_test name)
    cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE qinghe_test_support ${ARG_LIBS} GTest::gtest)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin/${name})
    if(ARG_DISPLAY)
        add_test(NAME ${name} COMMAND xvfb-run --auto-servernum --server-args=-screen\ 0\ 1280x800x24 $<TARGET_FILE:${name}>)
        set(platform xcb)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(platform offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking;QINGHE_RUNTIME_DIR=${QINGHE_RUNTIME_DIR}"
        TIMEOUT 300)
endfunction()
