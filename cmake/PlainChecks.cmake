# vantrel_plain_checks: everything the plain build makes except the tests that run under
# the sanitizers too. scripts/test builds this in build/ and runs the tests labelled
# "unsanitized" there (the browser engine's, which no sanitizer build can hold, and the
# package's, which need the shipped build); every other test it builds and runs once, in
# build-asan/. Compiling each test twice was a third of CI's time for no extra check.

function(vantrel_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        vantrel_targets_below(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

vantrel_targets_below(${PROJECT_SOURCE_DIR} all_targets)
get_property(unsanitized_tests GLOBAL PROPERTY VANTREL_UNSANITIZED_TESTS)
set(plain_targets ${unsanitized_tests})
foreach(target IN LISTS all_targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    get_target_property(type ${target} TYPE)
    string(FIND "${source_dir}/" "${PROJECT_SOURCE_DIR}/tests/" in_tests)
    if(NOT in_tests EQUAL 0 AND NOT excluded AND NOT type MATCHES "INTERFACE_LIBRARY|UTILITY")
        list(APPEND plain_targets ${target})
    endif()
endforeach()
add_custom_target(vantrel_plain_checks)
if(plain_targets)
    add_dependencies(vantrel_plain_checks ${plain_targets})
endif()
