@echo off
rem Follows the game's log while you play and keeps a page of the standings beside it, which
rem reloads itself in the browser. Each session goes into the history fragtally-history.db
rem beside the log, as with fragtally-page.cmd, so that none is lost when the game empties its
rem log. Drag qconsole.log onto this file; or keep it beside fragtally.exe in the folder of
rem qconsole.log and double-click it. Close the window that opens (or press Ctrl-C in it) when
rem you stop playing: the last page is written then.
setlocal
if "%~1"=="" (
  cd /d "%~dp0"
  set "log=qconsole.log"
  set "folder=%~dp0"
  set "page=qconsole-live.html"
  set "history=fragtally-history.db"
) else (
  set "log=%~f1"
  set "folder=%~dp1"
  set "page=%~dpn1-live.html"
  set "history=%~dp1fragtally-history.db"
)
rem The page and the history go beside the log: a folder that cannot be written to (one under
rem Program Files) is said at once, not taken for a log that is not there yet.
set "probe=%folder%fragtally-write-test.tmp"
echo.>"%probe%" 2>nul
if not exist "%probe%" goto unwritable
del "%probe%"
if exist "%page%" del "%page%"
start "fragtally live" "%~dp0fragtally.exe" -q -f --rules full --history "%history%" -o "%page%" "%log%"
rem The page is there once the program has read the log; a missing log is waited for.
set tries=0
:wait
if exist "%page%" goto open
set /a tries+=1
if %tries% geq 30 goto late
timeout /t 1 /nobreak >nul
goto wait
:open
start "" "%page%"
exit /b 0
:late
echo The page %page% is not there yet: the window "fragtally live" says why. While the
echo game has not written %log%, it waits for it (see README.txt, 1 and 2).
echo Open the page once it is there.
pause
exit /b 2
:unwritable
echo Cannot write in %folder%, where the page and the history go beside the log:
echo is that folder there, and one you may write in?
echo A game under Program Files keeps its log in another folder: see README.txt, 2.
pause
exit /b 2
