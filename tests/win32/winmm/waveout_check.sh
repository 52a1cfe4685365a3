#!/bin/bash
# After the waveout program: Logs/mixed.wav (32-bit float stereo, the last
# seconds the runtime played) holds the program's 1 kHz tone for the length
# of its four headers, one second, within 50 ms.
# Usage: waveout_check.sh WORK_FOLDER
set -u
MIXED="$1/user/Grylhold/Logs/mixed.wav"
if [ ! -f "$MIXED" ]; then
    echo "FAIL host-mixed-wav: no $MIXED"
    exit 1
fi
python3 - "$MIXED" <<'PY'
import array, struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
at, chunks = 12, {}
while at + 8 <= len(data):
    cid, length = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    chunks[cid] = data[at + 8:at + 8 + length]
    at += 8 + length + (length & 1)
tag, channels, rate, _, _, bits = struct.unpack('<HHIIHH', chunks[b'fmt '][:16])
samples = array.array('f')
samples.frombytes(chunks[b'data'])
left = samples[0::2]
failed = False
def check(ok, name, detail):
    global failed
    print(('PASS ' + name) if ok else ('FAIL %s: %s' % (name, detail)))
    failed = failed or not ok
check(tag == 3 and channels == 2 and bits == 32, 'host-mixed-format', (tag, channels, bits))
loud = [i for i, v in enumerate(left) if abs(v) > 0.05]
check(bool(loud), 'host-mixed-has-sound', 'silence')
if loud:
    first, last = loud[0], loud[-1]
    seconds = (last - first + 1) / rate
    check(abs(seconds - 1.0) <= 0.05, 'host-tone-lasts-one-second', '%.3f s' % seconds)
    span = left[first:last + 1]
    ups = [i for i in range(1, len(span)) if span[i - 1] < 0 <= span[i]]
    frequency = (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 1 else 0
    check(abs(frequency - 1000) <= 10, 'host-tone-is-1khz', '%.1f Hz' % frequency)
sys.exit(1 if failed else 0)
PY
