# The Debian package (scripts/package runs cpack with this). Its dependencies are read
# from the installed programs and plugin by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vantrel maintainers <maintainers@users.noreply.c-seed-1d3abed3.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "stand-in for the WeChat/QQ official-account platform")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The side buttons and links open addresses with xdg-open.
# WebP news pictures and Qt's own Chinese texts (menus, dialogs) in the advanced window;
# without them it still runs, with those pictures missing and those texts in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-image-formats-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vantrel.example/)
# The synopsis comes first on its own; cpack indents these lines and dots the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vantrel plays the official-account (gongzhonghao) platform on your own machine
while you build the server behind an account. Its window composes the XML
push message for a follower's text, menu click, follow, unfollow, picture or
location, posts it to your server and shows the reply byte for byte.

The command vantrel-send does the same from a terminal or a CI job and can
address, sign, encrypt and check messages the way the platform does;
vantrel-api plays the platform's API (access_token, menu, customer-service
messages, media, users) for the server's SDK.")
# Files and folders get the usual modes whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The package holds only what these build; cpack then needs no build of the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(vantrel_package_parts)
foreach(part IN ITEMS vantrel vantrel-send vantrel-api vantrel_webview vantrel_dist)
    if(TARGET ${part})
        add_dependencies(vantrel_package_parts ${part})
    endif()
endforeach()
