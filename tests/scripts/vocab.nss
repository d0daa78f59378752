# The stat catalogue and privilege names, through the real exports.

# every catalogue name, k included, in any letter case; anything else is none
iscorrectstat scores
=> 3 1
iscorrectstat NumGames
=> 3 1
iscorrectstat k
=> 3 1
iscorrectstat nosuchstat
=> 3 0
iscorrectstat
=> 0

# the comment in Windows-1251 ("кол-во игр"); a word that is no name has none
getstatcomment numgames
=> 3 \xEA\xEE\xEB-\xE2\xEE \xE8\xE3\xF0
getstatcomment nosuchstat
=> 3
getstatcomment
=> 0

# the thirty privilege names, first and last; a setting's name is none
iscorrectpriv kick
=> 3 1
iscorrectpriv IGNOREHIDDEN
=> 3 1
iscorrectpriv hidden
=> 3 0
iscorrectpriv
=> 0
