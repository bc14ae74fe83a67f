#!/usr/bin/env bash
# Captures what Debian's Radicale answers to the requests the sync sends, as the seed corpus of
# fuzz_davanswer (dav/*.xml) and fuzz_davcard (dav/*.vcf). Run once by hand; the answers are
# committed, so the fuzz runs need no server.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/dav
dir=$(mktemp -d)
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'anna:secret\n' >"$dir/users"
cat >"$dir/config" <<CONFIG
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $dir/users
htpasswd_encryption = plain
[storage]
filesystem_folder = $dir/storage
[rights]
type = owner_only
[logging]
level = warning
CONFIG
book=$dir/storage/collection-root/anna/contacts
mkdir -p "$book"
printf '{"D:displayname": "联系人 <家> & \\"友\\"", "tag": "VADDRESSBOOK"}' >"$book/.Radicale.props"
/usr/bin/python3 -m radicale --config "$dir/config" >"$dir/log" 2>&1 &
server=$!
trap 'kill "$server"; rm -rf "$dir"' EXIT
base=http://127.0.0.1:$port
for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done

# ask VERB PATH DEPTH BODY → the answer's body; prints the status to stderr.
ask() {
    curl -s -u anna:secret -X "$1" -H "Depth: $3" -H 'Content-Type: application/xml; charset=utf-8' \
        --data-binary "$4" -w '%{stderr}%{http_code}\n' "$base$2"
}
put() {
    curl -s -u anna:secret -X PUT -H 'Content-Type: text/vcard' --data-binary "$2" -o /dev/null \
        -w '%{http_code}\n' "$base/anna/contacts/$1.vcf"
}
dav='xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"'
syncBody() {
    echo "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:sync-collection $dav><d:sync-token>$1</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>"
}
token() { sed -n 's/.*<sync-token>\([^<]*\)<.*/\1/p'; }

long=$(printf '很长的备注，%.0s' $(seq 40))
put zhang "$(printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zhang\r\nFN;X-QINGHE-NAME="姓名";X-QINGHE-KIND=text:张三\r\nTEL;TYPE=cell,voice:+86 138 0000 0000\r\nNOTE:%s\r\n 续行\r\nEND:VCARD\r\n' "$long")"
put li "$(printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:0c7e4a52-5f0a-4d43-9a7c-2f6f1d7b9e01\r\nFN:李 "<四>" & 王\r\nitem1.EMAIL;type=INTERNET;type=pref:li@example.com\r\nitem1.X-ABLabel:工作\r\nCATEGORIES:朋友,同事\r\nX-QINGHE-FIELD;X-QINGHE-NAME="备注, 其他";X-QINGHE-KIND=memo:一\\n二\\;三\r\nEND:VCARD\r\n')"
# A phone's own file name, which the answers carry percent-encoded: "张 三&a".
put '%E5%BC%A0%20%E4%B8%89%26a' "$(printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:张三\r\nEND:VCARD\r\n')"
put zhao "$(printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zhao\r\nFN:赵六\r\nEND:VCARD\r\n')"
put wang "$(printf 'BEGIN:VCARD\r\nVERSION:4.0\r\nUID:wang\r\nFN:Wang Wu\r\nADR;TYPE=home;LABEL="Main St. 1\\nTown":;;Main St. 1;Town;;12345;\r\nEND:VCARD\r\n')"

ask PROPFIND /anna/ 0 "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind $dav><d:prop><d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/></d:prop></d:propfind>" >"$out/propfind-principal.xml"
ask PROPFIND /anna/ 1 "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind $dav><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>" >"$out/propfind-books.xml"
ask PROPFIND /anna/contacts/ 1 "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind $dav><d:prop><d:getetag/></d:prop></d:propfind>" >"$out/propfind-etags.xml"
ask REPORT /anna/contacts/ 0 "$(syncBody '')" >"$out/sync-all.xml"
first=$(token <"$out/sync-all.xml")
ask REPORT /anna/contacts/ 0 "$(syncBody "$first")" >"$out/sync-unchanged.xml"
put wang "$(printf 'BEGIN:VCARD\r\nVERSION:4.0\r\nUID:wang\r\nFN:Wang Wu 改\r\nEND:VCARD\r\n')"
curl -s -u anna:secret -X DELETE -o /dev/null "$base/anna/contacts/zhao.vcf"
ask REPORT /anna/contacts/ 0 "$(syncBody "$first")" >"$out/sync-changed.xml"
ask REPORT /anna/contacts/ 1 "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:addressbook-multiget $dav><d:prop><d:getetag/><c:address-data/></d:prop><d:href>/anna/contacts/zhang.vcf</d:href><d:href>/anna/contacts/wang.vcf</d:href><d:href>/anna/contacts/li.vcf</d:href><d:href>/anna/contacts/gone.vcf</d:href></c:addressbook-multiget>" >"$out/multiget-folded.xml"
ask REPORT /anna/contacts/ 0 "$(syncBody "$first-forgotten")" >"$out/error-valid-sync-token.xml"
curl -s -u anna:secret -X PUT -H 'Content-Type: text/vcard' \
    --data-binary "$(printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zhang\r\nFN:张三\r\nEND:VCARD\r\n')" \
    -w '%{stderr}%{http_code}\n' "$base/anna/contacts/zhang-again.vcf" >"$out/error-no-uid-conflict.xml"
for name in zhang wang li; do
    curl -s -u anna:secret "$base/anna/contacts/$name.vcf" >"$out/card-$name.vcf"
done
