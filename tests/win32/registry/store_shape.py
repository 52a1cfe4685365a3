"""The registry store as the runtime must write it, read with plistlib.

Usage: store_shape.py STORE
Prints nothing and exits 0 when the store parses and has the shape stores
keep: a root of Qin_KEY_ entries only; key nodes of Qin_Name (a string),
Qin_KEY_ and Qin_VALUE_ entries; value records of exactly Qin_Type (an
integer within 32 bits), Qin_Name (a string) and Qin_Data (bytes); no key
nested deeper than 512 levels below a root. Otherwise says what is wrong
and exits 1."""
import plistlib
import sys


def check_node(node, path, depth, problems):
    if not isinstance(node, dict):
        problems.append(f"{path}: a key that is no dictionary")
        return
    if depth >= 0 and not isinstance(node.get("Qin_Name"), str):
        problems.append(f"{path}: no Qin_Name string")
    if depth > 512:
        problems.append(f"{path}: deeper than 512 levels")
    for entry, item in node.items():
        if entry == "Qin_Name" and depth >= 0:
            continue
        if entry.startswith("Qin_KEY_"):
            check_node(item, path + "\\" + entry[8:], depth + 1, problems)
        elif entry.startswith("Qin_VALUE_") and depth >= 0:
            if not isinstance(item, dict) or set(item) != {"Qin_Type", "Qin_Name", "Qin_Data"}:
                problems.append(f"{path}:{entry}: not a record of exactly three entries")
            elif not (isinstance(item["Qin_Type"], int) and -2**31 <= item["Qin_Type"] < 2**32
                      and isinstance(item["Qin_Name"], str) and isinstance(item["Qin_Data"], bytes)):
                problems.append(f"{path}:{entry}: entries of the wrong kinds")
        else:
            problems.append(f"{path}: an entry '{entry}'")


def main():
    with open(sys.argv[1], "rb") as f:
        root = plistlib.load(f)
    problems = []
    check_node(root, "(root)", -1, problems)
    for problem in problems[:20]:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
