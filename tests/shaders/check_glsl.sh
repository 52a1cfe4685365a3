#!/bin/bash
# glslangValidator over every translated fixture: each text compiles, and
# each listed vertex/pixel pair links (so their varyings agree). A pair
# whose varyings disagree in type must be reported, or the check would not
# bite. Usage: check_glsl.sh SHADER_DUMP FOLDER
set -u
dump=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder"
"$dump" "$folder" || { echo "FAIL translation"; exit 1; }
failures=0
for file in "$folder"/*.vert "$folder"/*.frag; do
    if ! output=$(glslangValidator "$file" 2>&1); then
        echo "FAIL compile $(basename "$file")"
        echo "$output" | head -20
        failures=$((failures + 1))
    fi
done
while read -r vertex fragment; do
    if ! output=$(glslangValidator -l "$folder/$vertex" "$folder/$fragment" 2>&1); then
        echo "FAIL link $vertex $fragment"
        echo "$output" | head -20
        failures=$((failures + 1))
    fi
done < "$folder/pairs.txt"
# The checker bites: a vec4 written as a vec3 read.
printf '#version 150\nout vec4 Qin_VaryingNormal0;\nvoid main(){Qin_VaryingNormal0=vec4(1.0);gl_Position=vec4(0.0);}\n' > "$folder/bite.vert"
printf '#version 150\nin vec3 Qin_VaryingNormal0;\nout vec4 FragData[1];\nvoid main(){FragData[0]=vec4(Qin_VaryingNormal0,1.0);}\n' > "$folder/bite.frag"
if glslangValidator -l "$folder/bite.vert" "$folder/bite.frag" > /dev/null 2>&1; then
    echo "FAIL the vec4/vec3 varying mismatch was not reported"
    failures=$((failures + 1))
fi
count=$(ls "$folder"/*.vert "$folder"/*.frag | wc -l)
echo "$count texts checked, $(wc -l < "$folder/pairs.txt") pairs linked, $failures failures"
[ "$failures" -eq 0 ]
