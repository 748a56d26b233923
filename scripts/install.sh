#!/usr/bin/env bash
# install.sh [ROOT]: the installation step, run as root once the models'
# files are in place (ROOT/opt/<brand>/<model>/lib; ROOT defaults to /).
# Lays out the shared folders the driver writes below the installation
# root, owned by root, so that every folder above a user's own passes the
# driver's chain of trust for every user:
#
#   var                           0755   only root makes names in it
#   var/<brand>                   01777  utilities and models make their folders
#   var/<brand>/common            01777  each user's sync blocks, the service's folders
#   var/<brand>/common/zpscannerservice, its filters
#                                 01777  the scanner service's shared files
#   var/<brand>/common/zpscannerservice/lists
#                                 0755   the service's lists and online flag:
#                                        only root makes or replaces names
#                                        (what other users put there while
#                                        an earlier layout left it open goes)
#   var/<brand>/scanprobe         01777  scanprobe's folders when it runs alone
#   var/<brand>/<model>           01777  each caller's folder, each user's own ones
#   var/<brand>/<model>/common    01777  the model's shared files
#   var/<brand>/<model>/data      01777  a folder per scanner (serial number)
#   var/<brand>/<model>/userfiles 01777  the users' files
#   var/<brand>/<model>/driver    01777  the sessions' log folders; root's const.ini
#
# 01777 is sticky: each user makes names there, and nobody renames or
# removes another's. A folder that is already there is taken over (owner
# root, the mode above); a link or a file at a folder's name is removed
# first, never followed. The installation's own files (lib, const.ini) are
# left as they are. An installation a non-root user makes is for that user
# alone: this step refuses to run without root.
set -euo pipefail
root=${1:-/}
[ "$(id -u)" = 0 ] || { echo "install.sh: run as root (the shared folders must be root's)" >&2; exit 1; }
[ -d "$root" ] && [ ! -L "$root" ] || { echo "install.sh: no folder $root" >&2; exit 1; }
root=$(cd "$root" && pwd -P)
[ "$root" = / ] && root=

# Every brand with an installed model (a lib folder), and its models.
shopt -s nullglob
brands=()
for lib in "$root"/opt/*/*/lib; do
  brand=$(basename "$(dirname "$(dirname "$lib")")")
  [[ " ${brands[*]-} " == *" $brand "* ]] || brands+=("$brand")
done
[ ${#brands[@]} -gt 0 ] || brands=(zunar)

# The layout as "path mode [rootonly]" lines, parents first.
layout() {
  echo "var 0755"
  for brand in "${brands[@]}"; do
    echo "var/$brand 01777"
    echo "var/$brand/common 01777"
    for sub in "" /filters; do echo "var/$brand/common/zpscannerservice$sub 01777"; done
    echo "var/$brand/common/zpscannerservice/lists 0755 rootonly"
    echo "var/$brand/scanprobe 01777"
    for lib in "$root/opt/$brand"/*/lib; do
      model=$(basename "$(dirname "$lib")")
      echo "var/$brand/$model 01777"
      for sub in common data userfiles driver; do echo "var/$brand/$model/$sub 01777"; done
    done
  done
}

# Walked down from the root with each folder held open (never a link
# followed): owner and mode are set on the folder opened, so nothing
# renamed into a name meanwhile is changed.
layout | python3 -c '
import errno, os, shutil, stat, sys
root = sys.argv[1] or "/"
def clear_others(fd):
    # In a folder only root writes, another user\x27s entry (a link of his
    # would now count as root\x27s) goes, through the held folder.
    for entry in os.listdir(fd):
        st = os.stat(entry, dir_fd=fd, follow_symlinks=False)
        if st.st_uid == 0:
            continue
        if stat.S_ISDIR(st.st_mode):
            shutil.rmtree(entry, dir_fd=fd)
        else:
            os.unlink(entry, dir_fd=fd)
def hold(parent, name, mode):
    for _ in range(3):
        try:
            fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=parent)
        except FileNotFoundError:
            try:
                os.mkdir(name, 0o700, dir_fd=parent)
            except FileExistsError:
                pass
            continue
        except OSError as e:
            if e.errno not in (errno.ELOOP, errno.ENOTDIR):
                raise
            # A link or a file at a folder name of the layout: removed, not followed.
            os.unlink(name, dir_fd=parent)
            continue
        os.fchown(fd, 0, 0)
        os.fchmod(fd, mode)
        st = os.fstat(fd)
        if st.st_uid != 0 or stat.S_IMODE(st.st_mode) != mode:
            sys.exit("install.sh: %s is not root\x27s folder with mode %o" % (name, mode))
        return fd
    sys.exit("install.sh: no folder at %s" % name)
top = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for line in sys.stdin:
    path, mode, *flags = line.split()
    parent = top
    parts = path.split("/")
    for i, part in enumerate(parts):
        last = i == len(parts) - 1
        if last:
            fd = hold(parent, part, int(mode, 8))
            if "rootonly" in flags:
                clear_others(fd)
        else:
            fd = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=parent)
        if parent != top:
            os.close(parent)
        parent = fd
    os.close(parent)
' "$root"
echo "install.sh: the shared folders below ${root:-}/var laid out for ${brands[*]}"
