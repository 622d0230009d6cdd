# README's "Where things are" names every top-level folder and every subsystem folder, and
# nothing else: its list must match the tree.
#
# cmake -DFV_SOURCE_DIR=<tree> -P ReadmeMap.Test.cmake

file(READ ${FV_SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "## Where things are" start)
if(start LESS 0)
  message(FATAL_ERROR "README.md has no section \"Where things are\"")
endif()
string(SUBSTRING "${readme}" ${start} -1 section)
string(SUBSTRING "${section}" 3 -1 rest)
string(FIND "${rest}" "\n## " end)
if(end GREATER_EQUAL 0)
  string(SUBSTRING "${rest}" 0 ${end} section)
endif()

# Named: the first backticked folder of each list line.
set(named "")
string(REGEX MATCHALL "\n *- `[A-Za-z0-9_/]+/`" items "${section}")
foreach(item IN LISTS items)
  string(REGEX REPLACE "^\n *- `([A-Za-z0-9_/]+)/`$" "\\1" folder "${item}")
  list(APPEND named ${folder})
endforeach()

# Present: top-level folders (not hidden, no build folders) and the subsystem folders below
# the folders that hold subsystems.
set(present "")
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${FV_SOURCE_DIR} ${FV_SOURCE_DIR}/*)
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY ${FV_SOURCE_DIR}/${top} OR top MATCHES "^(\\.|build)")
    continue()
  endif()
  list(APPEND present ${top})
  if(top MATCHES "^(platform|pdf|html|einvoice|controls|app)$")
    file(GLOB subs LIST_DIRECTORIES true RELATIVE ${FV_SOURCE_DIR} ${FV_SOURCE_DIR}/${top}/*)
    foreach(sub IN LISTS subs)
      if(IS_DIRECTORY ${FV_SOURCE_DIR}/${sub})
        list(APPEND present ${sub})
      endif()
    endforeach()
  endif()
endforeach()

set(missing ${present})
list(REMOVE_ITEM missing ${named})
set(extra ${named})
list(REMOVE_ITEM extra ${present})
if(missing OR extra)
  message(FATAL_ERROR "README's \"Where things are\" does not match the tree:\n"
                      "  not in README: ${missing}\n  in README but not in the tree: ${extra}")
endif()
list(LENGTH named count)
message(STATUS "README map: ${count} folders, as in the tree")
