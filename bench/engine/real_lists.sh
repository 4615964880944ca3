#!/usr/bin/env bash
# real_lists.sh OUT_DIR: builds the benchmark's lists from what this machine holds, one entry a
# line. Nothing is committed: every run reads the machine again.
#   paths_100k.txt, paths_1m.txt  the file paths of /usr /etc /var (`find -xdev`), repeated
#                                 under /srv/copyN/ until there are enough
#   words.txt                     the dictionary of the wamerican package
#   titles.txt                    multi-word titles: the one-line descriptions of the manual
#                                 pages (`man -k .`) and the English messages of the installed
#                                 translation catalogues (/usr/share/locale/*/LC_MESSAGES/*.mo),
#                                 with their Chinese, Japanese and Korean translations;
#                                 100,000 of them, picked the same way every run
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"

find /usr /etc /var -xdev 2>/dev/null | LC_ALL=C sort >"$out/paths.base"
repeat_to() {
  local count=$1 file=$2
  awk -v want="$count" 'NR == FNR { p[n++] = $0; next } END {
    for (k = 0; k * n < want; k++)
      for (i = 0; i < n && k * n + i < want; i++) print (k == 0 ? "" : "/srv/copy" k) p[i]
  }' "$out/paths.base" /dev/null >"$file"
}
repeat_to 100000 "$out/paths_100k.txt"
repeat_to 1000000 "$out/paths_1m.txt"
rm -f "$out/paths.base"

words=/usr/share/dict/words
[[ -r $words ]] || { echo "no $words: install wamerican (scripts/setup)" >&2; exit 1; }
cp "$words" "$out/words.txt"

{
  man -k . 2>/dev/null | sed -n 's/^[^ ].* - //p'
  python3 - <<'PY'
import gettext, glob
seen = set()
for f in sorted(glob.glob('/usr/share/locale/*/LC_MESSAGES/*.mo')):
    lang = f.split('/')[4]
    try:
        with open(f, 'rb') as fh:
            catalog = gettext.GNUTranslations(fh)._catalog
    except Exception:
        continue
    for k, v in catalog.items():
        if isinstance(k, tuple):
            k = k[0]
        texts = [k]
        if lang.startswith(('zh', 'ja', 'ko')):
            texts.append(v)
        for s in texts:
            if not isinstance(s, str):
                continue
            s = s.strip()
            if s in seen or len(s) > 80 or any(c in s for c in '\n\r\t'):
                continue
            # Titles of two words or more; CJK texts hold no blanks, so any length of them.
            if ' ' not in s and not any('\u3040' <= c <= '\u9fff' or '\uac00' <= c <= '\ud7af' for c in s):
                continue
            seen.add(s)
            print(s)
PY
} | awk '!seen[$0]++' | shuf -n 100000 --random-source=<(yes) >"$out/titles.txt"

wc -l "$out"/*.txt
