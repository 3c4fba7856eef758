#!/usr/bin/env python3
"""An independent writer and reader of device-to-device payload files.

Built by hand from the key tables of the change record and the payee record, with the standard
plistlib only, so that the program's keyed archives are checked against a second implementation:

  independent_archive.py write OUT ITEM_KEY NAME SECONDS_SINCE_1970
      writes an XML keyed archive of a list holding one change record (table "payee", action 1)
      with its payee attached, under the root key "Data";
  independent_archive.py read IN
      decodes a payload file the program wrote, checks the layout and prints, one per line,
      "class <name>" for every class entry and "key <name>" for every key of every record.
"""
import plistlib
import sys

APPLE_EPOCH = 978307200  # 2001-01-01 in seconds since 1970


def write(path, item_key, name, seconds):
    objects = ["$null"]

    # XML property lists have no UID type: references are {"CF$UID": n} dictionaries.
    def add(value):
        objects.append(value)
        return {"CF$UID": len(objects) - 1}

    def add_class(name, chain):
        return add({"$classname": name, "$classes": chain + ["NSObject"]})

    payee_class = add_class("Payee", ["Payee", "BaseGuideObject", "BaseSyncObject", "BaseObject"])
    sync_class = add_class("Sync", ["Sync"])
    date_class = add_class("NSDate", ["NSDate"])
    array_class = add_class("NSArray", ["NSArray"])

    payee = add({
        "$class": payee_class,
        "primaryKey": add(item_key),
        "name": add(name),
        "imageName": add(""),
        "isDeleted": False,
        "email": add("shop@example.org"),
        "description": add("from the independent writer"),
    })
    date = add({"$class": date_class, "NS.time": float(seconds) - APPLE_EPOCH})
    change = add({
        "$class": sync_class,
        "itemId": add(item_key),
        "tableName": add("payee"),
        "syncCount": 3,
        "systemDate": date,
        "versionDatabase": 54,
        "object": payee,
        "action": 1,
    })
    root = add({"$class": array_class, "NS.objects": [change]})
    archive = {
        "$archiver": "NSKeyedArchiver",
        "$version": 100000,
        "$top": {"Data": root},
        "$objects": objects,
    }
    with open(path, "wb") as out:
        plistlib.dump(archive, out, fmt=plistlib.FMT_XML)


def read(path):
    with open(path, "rb") as source:
        archive = plistlib.load(source)
    if archive.get("$archiver") != "NSKeyedArchiver" or archive.get("$version") != 100000:
        raise SystemExit("not a keyed archive")
    objects = archive["$objects"]
    root = archive["$top"]["Data"]
    if not (isinstance(root, plistlib.UID) or (isinstance(root, dict) and "CF$UID" in root)):
        raise SystemExit("the root is not a reference")
    classes = set()
    keys = set()
    for entry in objects:
        if not isinstance(entry, dict):
            continue
        if "CF$UID" in entry:
            continue
        if "$classname" in entry:
            classes.add(entry["$classname"])
            continue
        for key in entry:
            if key != "$class":
                keys.add(key)
    for name in sorted(classes):
        print("class " + name)
    for name in sorted(keys):
        print("key " + name)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        raise SystemExit(__doc__)
