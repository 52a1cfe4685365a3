#!/bin/bash
# glslangValidator over every translated fixture: each text compiles, and
# each listed vertex/pixel pair links (so their varyings agree). A text
# that does not compile among others that do, and a pair whose varyings
# disagree in type, must be reported, or the check would not bite.
#
# One validator takes every text: without -l it compiles each file on its
# own, exactly as it does a file alone, and fails when any fails; only
# then is each text compiled again alone, to name those that fail. The
# pairs are linked by LINK_CHECK (glslang's library, as the validator's -l
# uses it) in one process, or by a validator per pair where it was not
# built: a process per file spent nearly all its time starting glslang.
# Usage: check_glsl.sh SHADER_DUMP FOLDER [LINK_CHECK]
set -u
dump=$1
folder=$2
link_check=${3:-}
rm -rf "$folder"
mkdir -p "$folder"
"$dump" "$folder" || { echo "FAIL translation"; exit 1; }
failures=0
texts=("$folder"/*.vert "$folder"/*.frag)

if ! glslangValidator "${texts[@]}" > "$folder/compile.log" 2>&1; then
    named=0
    for file in "${texts[@]}"; do
        if ! output=$(glslangValidator "$file" 2>&1); then
            echo "FAIL compile $(basename "$file")"
            echo "$output" | head -20
            named=$((named + 1))
        fi
    done
    if [ "$named" -eq 0 ]; then
        echo "FAIL compile: the texts failed together though each compiled alone"
        head -40 "$folder/compile.log"
        named=1
    fi
    failures=$((failures + named))
fi

# Links the pairs listed in a file; prints a "FAIL link" line for each
# pair that does not link, and fails when any did not.
link_pairs() {
    if [ -n "$link_check" ] && [ -x "$link_check" ]; then
        "$link_check" "$folder" "$1"
        return
    fi
    local status=0 vertex fragment output
    while read -r vertex fragment; do
        if ! output=$(glslangValidator -l "$folder/$vertex" "$folder/$fragment" 2>&1); then
            echo "FAIL link $vertex $fragment"
            echo "$output" | head -20
            status=1
        fi
    done < "$1"
    return $status
}

if ! output=$(link_pairs "$folder/pairs.txt" 2>&1); then
    echo "$output"
    linked=$(grep -c '^FAIL link' <<< "$output")
    failures=$((failures + (linked > 0 ? linked : 1)))
fi

# The checker bites: a text with a type error among good ones, and a vec4
# written as a vec3 read.
printf '#version 150\nvoid main(){gl_Position=vec4(0.0);}\n' > "$folder/good.vert"
printf '#version 150\nvoid main(){gl_Position=vec3(0.0);}\n' > "$folder/bad.vert"
if glslangValidator "$folder/good.vert" "$folder/bad.vert" "${texts[0]}" > /dev/null 2>&1; then
    echo "FAIL a text that does not compile was not reported among others"
    failures=$((failures + 1))
fi
printf '#version 150\nout vec4 Qin_VaryingNormal0;\nvoid main(){Qin_VaryingNormal0=vec4(1.0);gl_Position=vec4(0.0);}\n' > "$folder/bite.vert"
printf '#version 150\nin vec3 Qin_VaryingNormal0;\nout vec4 FragData[1];\nvoid main(){FragData[0]=vec4(Qin_VaryingNormal0,1.0);}\n' > "$folder/bite.frag"
echo "bite.vert bite.frag" > "$folder/bite.txt"
if link_pairs "$folder/bite.txt" > /dev/null 2>&1; then
    echo "FAIL the vec4/vec3 varying mismatch was not reported"
    failures=$((failures + 1))
fi
echo "${#texts[@]} texts checked, $(wc -l < "$folder/pairs.txt") pairs linked, $failures failures"
[ "$failures" -eq 0 ]
