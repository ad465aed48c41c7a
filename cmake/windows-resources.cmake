# Resource scripts: the mingw C compiler preprocesses each .rc, then LLVM's windres compiles
# the result without preprocessing it again.
#
# llvm-windres-14 preprocesses by running a program named "clang" from its own folder or the
# PATH, even when --preprocessor names another one, and Debian's clang-14 installs only
# clang-14: on a machine without the unversioned name every .rc fails. The C compiler's
# depfile also makes each header that a script includes, resource.h above all, a dependency
# of its compiled resources.
#
# The preprocessed script lives in the build tree, so a file that a script names (an icon, a
# bitmap) is found through the include folders, not beside the script.
set(CMAKE_RC_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> -E -xc -DRC_INVOKED -MD -MT <OBJECT> -MF <DEP_FILE> <DEFINES> <INCLUDES> <SOURCE> -o <OBJECT>.i"
    "<CMAKE_RC_COMPILER> --no-preprocess --input-format=rc -O coff <INCLUDES> <FLAGS> <OBJECT>.i <OBJECT>")
