Writing the frozen file fails, or a fatal signal arrives meanwhile. The new
state goes to a temporary file beside the old one (st.qzf.tmpXXXXXX), which
replaces it only once it is complete and closed: whatever happens before,
st.qzf stays as the clean run before wrote it, and the temporary file is
gone. Faults are injected with tests/faults/faultshim.c.

=== freeze: writing the new state fails, the old one stays
fault: output@st.qzf.tmp:ENOSPC
args: -F st.qzf in.qz
status: 1
--- file in.qz
define(`new', `state')dnl
--- file st.qzf
V1
T3,5
oldstate
--- stderr
qz: unable to create frozen state
--- after
printf 'V1\nT3,5\noldstate\n' | cmp - st.qzf && test "$(ls)" = "$(printf 'in.qz\nst.qzf\ntmp')"

=== freeze: SIGTERM while the new state is written, the old one stays
fault: output@st.qzf.tmp#3!:SIGTERM
args: -F st.qzf in.qz
status: -15
--- file in.qz
define(`new', `state')divert(1)diverted
--- file st.qzf
V1
T3,5
oldstate
--- after
printf 'V1\nT3,5\noldstate\n' | cmp - st.qzf && test "$(ls)" = "$(printf 'in.qz\nst.qzf\ntmp')"

=== freeze: the new state cannot take the old one's place
fault: rename@st.qzf.tmp:EXDEV
args: -F st.qzf in.qz
status: 1
--- file in.qz
define(`new', `state')
--- file st.qzf
V1
T3,5
oldstate
--- stdout

--- stderr
qz: unable to create frozen state: Invalid cross-device link
--- after
printf 'V1\nT3,5\noldstate\n' | cmp - st.qzf && test "$(ls)" = "$(printf 'in.qz\nst.qzf\ntmp')"

=== freeze: no temporary file can be made beside the old one
fault: mkstemp@st.qzf:EACCES
args: -F st.qzf in.qz
status: 1
--- file in.qz
define(`new', `state')
--- file st.qzf
V1
T3,5
oldstate
--- stdout

--- stderr
qz: cannot open `st.qzf': Permission denied
--- after
printf 'V1\nT3,5\noldstate\n' | cmp - st.qzf && test "$(ls)" = "$(printf 'in.qz\nst.qzf\ntmp')"
