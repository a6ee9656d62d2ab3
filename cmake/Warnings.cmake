# Warnings are on for every target of ours and kept clean.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wunused -Woverloaded-virtual -Wdouble-promotion
                    -Wimplicit-fallthrough)
