# Each library exports only its own headers. A library's folder is reached as
# <build>/include/<target>/<folder>, a link to src/<folder>, so a source spells a header
# "<folder>/<header>.h" as everywhere in this tree, and a header of a library that is not
# linked (directly or through what is linked) is not found: the build, not review, keeps the
# layers pointing down.
function(velmora_export_headers target)
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${root}>")
endfunction()
