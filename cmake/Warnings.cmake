# One place for the warning set, so every target is held to the same standard.
function(vantrel_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                                 -Wnon-virtual-dtor -Wold-style-cast
                                                 -Wcast-align -Woverloaded-virtual
                                                 -Wconversion -Wsign-conversion)
    endif()
endfunction()
