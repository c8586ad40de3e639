# Run by cmake --install: links ${velmora_font_link} (relative to the install prefix) to the
# system font ${velmora_font}. The link is relative when both share their top-level folder, as
# Debian wants within /usr, and absolute otherwise.
set(link "${CMAKE_INSTALL_PREFIX}/${velmora_font_link}")
get_filename_component(link_folder "${link}" DIRECTORY)
string(REGEX MATCH "^/[^/]*" link_top "${link}")
string(REGEX MATCH "^/[^/]*" font_top "${velmora_font}")
if(link_top STREQUAL font_top)
    file(RELATIVE_PATH target "${link_folder}" "${velmora_font}")
else()
    set(target "${velmora_font}")
endif()
set(staged_link "$ENV{DESTDIR}${link}")
message(STATUS "Installing: ${staged_link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${link_folder}")
file(REMOVE "${staged_link}")
file(CREATE_LINK "${target}" "${staged_link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${staged_link}")
