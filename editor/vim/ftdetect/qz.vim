" Files ending in .qz are qz input. Vim's own checks of a file's contents
" may have taken one for another macro language first, so the suffix
" overrules them.
autocmd BufNewFile,BufRead *.qz set filetype=qz
