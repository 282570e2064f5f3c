A static HTML page: the content file is included, and diversions collect
the table of contents and the body so the contents come first.

=== page.qz builds the page with its table of contents
args: page.qz
--- stdout
<!DOCTYPE html>
<html>
<head><title>Release notes</title></head>
<body>
<h1>Release notes</h1>
<ul>
    <li><a href="#s1">What is new</a></li>
    <li><a href="#s2">Fixed problems</a></li>
    <li><a href="#s3">Where to get it</a></li>
</ul>
<!-- Written by hand; page.qz adds the headings and the contents. -->
<h2 id="s1">What is new</h2>
<p>Reports can now be sent by mail, and the
command line accepts several files at once.</p>
<h2 id="s2">Fixed problems</h2>
<p>Long lines in the log are no longer cut.</p>
<h2 id="s3">Where to get it</h2>
<p>See <a href="https://example.com/download">the download page</a>.</p>
</body>
</html>

=== a section added to the content gets a contents entry and an anchor
sh: printf 'SECTION([Thanks])\n<p>To everyone who sent reports.</p>\n' >> content.qz && qz page.qz | grep -e s4 -e everyone
--- stdout
    <li><a href="#s4">Thanks</a></li>
<h2 id="s4">Thanks</h2>
<p>To everyone who sent reports.</p>
