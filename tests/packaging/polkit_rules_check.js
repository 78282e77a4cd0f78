// Asks the room package's polkit rules what polkitd would ask them, and reads its local-authority file.
//   node polkit_rules_check.js RULES_FOLDER PKLA_FILE
// The rules files run as polkitd runs them: in the order of their names, each with a "polkit" object whose
// addRule collects the rule functions; a request is answered by the first rule that returns something other
// than null (polkit.Result.NOT_HANDLED), and no answer means the usual password prompt. Actions and
// subjects offer what polkitd gives rules: action.id, action.lookup(detail), subject.user and
// subject.isInGroup(group). Every request of the table below is checked; the exit status counts failures.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const [rulesFolder, pklaFile] = process.argv.slice(2);
if (!rulesFolder || !pklaFile) {
    console.error("usage: node polkit_rules_check.js RULES_FOLDER PKLA_FILE");
    process.exit(2);
}

function Action(id, details) {
    this.id = id;
    for (const key of Object.keys(details)) {
        this["_detail_" + key] = details[key];
    }
}
Action.prototype.lookup = function (name) {
    return this["_detail_" + name];
};

function Subject(user, groups) {
    this.user = user;
    this.groups = groups;
    this.local = true;
    this.active = true;
}
Subject.prototype.isInGroup = function (group) {
    return this.groups.indexOf(group) >= 0;
};

const polkit = {
    Result: {
        NO: "no",
        YES: "yes",
        AUTH_SELF: "auth_self",
        AUTH_SELF_KEEP: "auth_self_keep",
        AUTH_ADMIN: "auth_admin",
        AUTH_ADMIN_KEEP: "auth_admin_keep",
        NOT_HANDLED: null,
    },
    rules: [],
    addRule(rule) {
        this.rules.push(rule);
    },
    addAdminRule() {},
    log() {},
    answer(action, subject) {
        for (const rule of this.rules) {
            const result = rule(action, subject);
            if (result) {
                return result;
            }
        }
        return null;
    },
};

const ruleFiles = fs.readdirSync(rulesFolder).filter((name) => name.endsWith(".rules")).sort();
for (const name of ruleFiles) {
    const file = path.join(rulesFolder, name);
    vm.runInNewContext(fs.readFileSync(file, "utf8"), { polkit }, { filename: file });
}

const examinee = new Subject("examinee", ["examinee", "vantrel-exam"]);
const stranger = new Subject("guest", ["guest", "users"]);
const systemd = "org.freedesktop.systemd1.manage-units";
const udisks = (verb) => "org.freedesktop.udisks2." + verb;
const stick = { drive: "/org/freedesktop/UDisks2/drives/Stick", "drive.removable": "true",
                "drive.removable.bus": "usb", "drive.removable.media": "" };
const cardReader = { ...stick, "drive.removable.bus": "sdio" };
const systemDisk = { drive: "/org/freedesktop/UDisks2/drives/Disk" };  // not removable: no removable.* details
const YES = "yes";
const PROMPT = null;

const requests = [
    // File sharing: stopping smbd and nmbd only; starting them would undo the lockdown.
    ["stop smbd", systemd, { unit: "smbd.service", verb: "stop" }, examinee, YES],
    ["stop nmbd", systemd, { unit: "nmbd.service", verb: "stop" }, examinee, YES],
    ["start smbd", systemd, { unit: "smbd.service", verb: "start" }, examinee, PROMPT],
    ["start nmbd", systemd, { unit: "nmbd.service", verb: "start" }, examinee, PROMPT],
    ["restart smbd", systemd, { unit: "smbd.service", verb: "restart" }, examinee, PROMPT],
    ["reload-or-restart nmbd", systemd, { unit: "nmbd.service", verb: "reload-or-restart" }, examinee, PROMPT],
    ["stop another unit", systemd, { unit: "ssh.service", verb: "stop" }, examinee, PROMPT],
    ["stop smbd outside the group", systemd, { unit: "smbd.service", verb: "stop" }, stranger, PROMPT],
    ["unit files", "org.freedesktop.systemd1.manage-unit-files", {}, examinee, PROMPT],
    // Removable storage: unmount and power off removable USB drives only.
    ["unmount a stick", udisks("filesystem-unmount-others"), stick, examinee, YES],
    ["power off a stick", udisks("power-off-drive"), stick, examinee, YES],
    ["power off a stick of another seat", udisks("power-off-drive-other-seat"), stick, examinee, YES],
    ["eject a stick", udisks("eject-media"), stick, examinee, YES],
    ["unmount a stick outside the group", udisks("filesystem-unmount-others"), stick, stranger, PROMPT],
    ["unmount the system disk", udisks("filesystem-unmount-others"), systemDisk, examinee, PROMPT],
    ["power off the system disk", udisks("power-off-drive-system"), systemDisk, examinee, PROMPT],
    ["power off a system drive on USB", udisks("power-off-drive-system"), stick, examinee, PROMPT],
    ["unmount a card reader", udisks("filesystem-unmount-others"), cardReader, examinee, PROMPT],
    ["mount a stick", udisks("filesystem-mount"), stick, examinee, PROMPT],
    ["format a stick", udisks("modify-device"), stick, examinee, PROMPT],
];

let failures = 0;
for (const [what, id, details, subject, expected] of requests) {
    const answer = polkit.answer(new Action(id, details), subject);
    const ok = answer === expected;
    failures += ok ? 0 : 1;
    console.log(`${ok ? "ok" : "FAILED"}: ${what}: ${answer === null ? "not handled" : answer}`);
}

// The local-authority format has no details to look at: it may name only actions that udisks2 asks for
// drives that are no system disks, never unmounting others' file systems (asked for every drive).
const grants = [];
let section = null;
for (const line of fs.readFileSync(pklaFile, "utf8").split("\n")) {
    const text = line.trim();
    if (text === "" || text.startsWith("#")) {
        continue;
    }
    if (text.startsWith("[")) {
        section = { name: text };
        grants.push(section);
        continue;
    }
    const equals = text.indexOf("=");
    section[text.slice(0, equals)] = text.slice(equals + 1);
}
const allowedActions = ["power-off-drive", "power-off-drive-other-seat", "eject-media", "eject-media-other-seat"]
    .map(udisks).sort().join(";");
const pklaOk = grants.length === 1 && grants[0].Identity === "unix-group:vantrel-exam" &&
               (grants[0].Action || "").split(";").sort().join(";") === allowedActions;
failures += pklaOk ? 0 : 1;
console.log(`${pklaOk ? "ok" : "FAILED"}: the local-authority file grants the group ${grants.map((g) => g.Action).join(" | ")}`);

process.exit(failures > 0 ? 1 : 0);
