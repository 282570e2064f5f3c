" Files ending in .qz are qz input. Vim's own checks of a file's contents
" may already have given it another file type, so the suffix overrules
" them.
autocmd BufNewFile,BufRead *.qz set filetype=qz
