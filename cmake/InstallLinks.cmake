# vantrel_install_command_link(<target>): on install, a relative link in the bin folder
# to the program installed in VANTREL_INSTALL_PROGRAMDIR.
function(vantrel_install_command_link target)
    file(RELATIVE_PATH to_program /prefix/${CMAKE_INSTALL_BINDIR}
         /prefix/${VANTREL_INSTALL_PROGRAMDIR}/${target})
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        message(STATUS \"Installing: \${bin}/${target} -> ${to_program}\")
        file(CREATE_LINK \"${to_program}\" \"\${bin}/${target}\" SYMBOLIC)
    ")
endfunction()
