The bundled example, run exactly as the README shows it.
No blank lines between sections: a section runs up to the next marker line.

=== hello.qz expands as documented
args: hello.qz
--- stdout
Hello, world!
1 apple and 3 pears
Counting: 1 2 3 4 5
Two to the tenth is 1024; 255 in hex is ff.
This call has 3 arguments.
# a comment: greet(who) is copied, not expanded
greet(who) is quoted, so it loses its quotes and stays as it is.
This line was diverted, and comes out at the end.
